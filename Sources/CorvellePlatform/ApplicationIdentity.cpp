/*
 * Names the application behind a process by matching its window and launch facts against the
 * installed desktop entries, and keeps those entries cached. readEntries walks the given folders,
 * turns each path into an id and each accepted file into a DesktopEntry, and builds an EntryIndex.
 * loadedEntries hands out the last index from a state guarded by a mutex and starts a background
 * reading when the folders' key has changed. A caller that got null or an old index can subscribe
 * through observeEntries and ask again once told.
 */
#include "CorvellePlatform/ApplicationIdentity.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/KeyFile.h"
#include "CorvellePlatform/ObserverList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <mutex>

namespace corvelle::ApplicationIdentity {

namespace {

// A desktop entry is a few kilobytes; even one with every translation stays far below this.
constexpr qint64 entryLimit = 512 * 1024;

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

// The first entry (in precedence order) that `matches` picks, when exactly one id does.
template <typename Match>
std::optional<QString> uniqueMatch(const QList<DesktopEntry>& installed, Match matches) {
    std::optional<QString> found;
    for (const auto& entry : installed) {
        if (!matches(entry))
            continue;
        // Two different ids make the match ambiguous, so the caller moves on to its next rule; the
        // same id met twice is still one match.
        if (found && *found != entry.id)
            return std::nullopt;
        found = entry.id;
    }
    return found;
}

// Goes from the strictest rule to the loosest, each over the whole list, so an exact match late in
// the list beats a looser one early in it. wmClass must not be empty: entries without
// StartupWMClass would equal it when case is ignored.
std::optional<QString> matchWindowClass(const QString& wmClass, const QList<DesktopEntry>& installed) {
    for (const auto& entry : installed)
        if (!entry.startupWMClass.isEmpty() && entry.startupWMClass == wmClass)
            return entry.id;
    for (const auto& entry : installed)
        if (entry.id == wmClass)
            return entry.id;
    if (auto id = uniqueMatch(installed, [&](const DesktopEntry& entry) {
            return entry.id.compare(wmClass, Qt::CaseInsensitive) == 0 ||
                   entry.startupWMClass.compare(wmClass, Qt::CaseInsensitive) == 0;
        }))
        return id;
    // Reverse-domain ids ("org.gnome.TextEditor") whose last part is the class.
    return uniqueMatch(installed, [&](const DesktopEntry& entry) {
        const auto dot = entry.id.lastIndexOf('.');
        return dot > 0 && entry.id.mid(dot + 1).compare(wmClass, Qt::CaseInsensitive) == 0;
    });
}

QString stripDesktopSuffix(QString name) {
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

} // namespace

std::optional<QString> identifier(const ProcessFacts& facts, const QList<DesktopEntry>& installed) {
    const auto gtk = nonEmpty(facts.gtkApplicationID);
    if (gtk && std::any_of(installed.begin(), installed.end(),
                           [&](const DesktopEntry& entry) { return entry.id == *gtk; }))
        return gtk;
    // The class goes through every rule of matchWindowClass before the instance is tried, so even
    // a loose class match wins over an exact instance match.
    for (const auto& wmClass : {nonEmpty(facts.wmClassName), nonEmpty(facts.wmClassInstance)}) {
        if (!wmClass)
            continue;
        if (auto id = matchWindowClass(*wmClass, installed))
            return id;
    }
    // This id is returned without a look in `installed`, so it may name an entry the list does not
    // hold.
    if (auto launched = nonEmpty(facts.launchedDesktopFile))
        return desktopFileID(*launched, applicationFolders());
    if (gtk)
        return gtk;
    return nonEmpty(facts.executableName);
}

std::optional<DesktopEntry> parseDesktopEntry(const QString& id, const QByteArray& contents) {
    const auto file = KeyFile::parse(contents);
    const QString group = QStringLiteral("Desktop Entry");
    if (!file || file->startGroup() != group ||
        file->string(group, QStringLiteral("Type")) != QLatin1String("Application") ||
        file->boolean(group, QStringLiteral("Hidden")).value_or(false))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.name = boundedName(file->string(group, QStringLiteral("Name")).value_or(QString()));
    entry.icon = file->string(group, QStringLiteral("Icon")).value_or(QString());
    entry.startupWMClass = file->string(group, QStringLiteral("StartupWMClass")).value_or(QString());
    entry.noDisplay = file->boolean(group, QStringLiteral("NoDisplay")).value_or(false);
    // The locale sits between "Name[" (5 characters) and "]": for "Name[de]", size 8, mid(5, 2)
    // gives "de". A size above 6 rules out the empty "Name[]".
    for (const QString& key : file->keys(group))
        if (key.startsWith(QLatin1String("Name[")) && key.endsWith(u']') && key.size() > 6)
            entry.localizedNames.insert(key.mid(5, key.size() - 6),
                                        boundedName(file->string(group, key).value_or(QString())));
    return entry;
}

QString boundedName(const QString& name) {
    constexpr qsizetype limit = 128;
    if (name.size() <= limit)
        return name;
    qsizetype end = limit;
    // If the unit at index 127 is the first half of a surrogate pair, the cut falls before it and
    // 127 units remain.
    if (name[end - 1].isHighSurrogate())
        --end;
    return name.left(end);
}

// "sr_RS.UTF-8@latin" gives "sr_RS@latin", "sr_RS", "sr@latin", "sr". A plain "de" gives "de"
// twice, which costs only a repeated look-up.
QStringList nameKeys(const QStringList& languages) {
    QStringList keys;
    for (QString language : languages) {
        language.replace('-', '_');
        // ll_CC.encoding@modifier: the encoding never names an entry's key.
        QString modifier;
        // The modifier is cut off first, since it stands behind the encoding and truncating at the
        // dot would lose it.
        if (const auto at = language.indexOf('@'); at >= 0) {
            modifier = language.mid(at);
            language.truncate(at);
        }
        if (const auto dot = language.indexOf('.'); dot >= 0)
            language.truncate(dot);
        const QString bare = language.section('_', 0, 0);
        if (!modifier.isEmpty())
            keys << language + modifier;
        keys << language;
        if (!modifier.isEmpty() && bare != language)
            keys << bare + modifier;
        keys << bare;
    }
    return keys;
}

QString localizedName(const DesktopEntry& entry, const QStringList& languages) {
    return localizedNameByKeys(entry, nameKeys(languages));
}

QString localizedNameByKeys(const DesktopEntry& entry, const QStringList& keys) {
    if (!entry.localizedNames.isEmpty())
        for (const auto& key : keys)
            if (auto found = entry.localizedNames.constFind(key);
                found != entry.localizedNames.cend() && !found->isEmpty())
                return *found;
    return entry.name;
}

QStringList userLanguages() {
    return QLocale().uiLanguages();
}

QString desktopFileID(const QString& path, const QStringList& folders) {
    const QString clean = QDir::cleanPath(path);
    for (const auto& folder : folders) {
        // The closing slash keeps a sibling such as /usr/share/applications-old from passing as
        // this folder.
        const QString prefix = QDir::cleanPath(folder) + '/';
        if (clean.startsWith(prefix))
            return stripDesktopSuffix(clean.mid(prefix.size()).replace('/', '-'));
    }
    return stripDesktopSuffix(QFileInfo(clean).fileName());
}

QStringList applicationFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QLatin1String("/.local/share");
    folders << dataHome + QLatin1String("/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const auto& dir : dataDirs.split(':', Qt::SkipEmptyParts))
        folders << dir + QLatin1String("/applications");
    folders.removeDuplicates();
    return folders;
}

// The pointer leads into `entries`, so it is good only while this index lives unchanged.
const DesktopEntry* EntryIndex::find(const QString& id) const {
    const auto found = positions.constFind(id);
    return found == positions.cend() ? nullptr : &entries[*found];
}

EntryIndex readEntries(const QStringList& folders) {
    EntryIndex index;
    for (const auto& folder : folders) {
        QStringList ids;
        QHash<QString, QString> paths;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = desktopFileID(path, {folder});
            ids << id;
            paths.insert(id, path);
        }
        // Directory order is arbitrary; sorting gives the entries a fixed order, on which the
        // first-match loops of matchWindowClass depend.
        ids.sort();
        for (const auto& id : ids) {
            if (index.positions.contains(id))
                continue;
            // A more important folder's unreadable or refused entry still hides the others.
            index.positions.insert(id, -1);
            const auto file = DesktopFiles::readSmallFile(paths.value(id), entryLimit);
            if (file.kind != DesktopFiles::SmallFile::Kind::read)
                continue;
            if (auto entry = parseDesktopEntry(id, file.bytes)) {
                index.positions.insert(id, index.entries.size());
                index.entries << *entry;
            }
        }
    }
    // The -1 marks may go only after the last folder, as they hide ids in the later ones; find()
    // must not index with one.
    index.positions.removeIf([](const auto& item) { return item.value() < 0; });
    return index;
}

namespace {

// What the folders looked like: a reading of them is fresh while this stays the same.
QStringList folderKey(const QStringList& folders) {
    QStringList key;
    for (const auto& folder : folders) {
        QFileInfo info(folder);
        key << folder + '@' +
                   (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) : "-");
    }
    return key;
}

struct IndexState {
    std::mutex mutex;
    std::shared_ptr<const EntryIndex> current;
    QStringList currentKey;
    bool reading = false;
    ObserverList observers; // main thread only
};

IndexState& indexState() {
    // Never destroyed, so a background reading still running as the process ends finds the mutex
    // intact.
    static auto* state = new IndexState();
    return *state;
}

void tellObservers() {
    indexState().observers.notify();
}

} // namespace

std::shared_ptr<const EntryIndex> loadedEntries(bool* fresh) {
    auto& state = indexState();
    const QStringList folders = applicationFolders();
    // Taken before the reading: a folder that changes meanwhile no longer matches the stored key,
    // and a call after the reading starts another.
    const QStringList key = folderKey(folders);
    std::unique_lock lock(state.mutex);
    const bool isFresh = state.current && state.currentKey == key;
    if (fresh)
        *fresh = isFresh;
    // While a reading runs, callers get the previous index, or null before the first one, and no
    // second reading starts.
    if (isFresh || state.reading)
        return state.current;
    // Without an application object there is nothing to post the notification to, so the reading
    // is made under the lock and other threads wait for it.
    if (!QCoreApplication::instance()) {
        state.current = std::make_shared<const EntryIndex>(readEntries(folders));
        state.currentKey = key;
        if (fresh)
            *fresh = true;
        return state.current;
    }
    state.reading = true;
    BackgroundWork::start([folders, key] {
        auto index = std::make_shared<const EntryIndex>(readEntries(folders));
        auto& state = indexState();
        {
            // The slow reading above runs without the lock; only the swap of index and key needs
            // it.
            std::lock_guard lock(state.mutex);
            state.current = std::move(index);
            state.currentKey = key;
            state.reading = false;
        }
        // The observers belong to the main thread, so the call is queued there, after the lock is
        // released and the new index is in place.
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &tellObservers, Qt::QueuedConnection);
    });
    return state.current;
}

Subscription observeEntries(std::function<void()> read) {
    return indexState().observers.add(std::move(read));
}

// Hands out a copy, so the result does not depend on the index staying alive.
std::optional<DesktopEntry> installedEntry(const QString& identifier) {
    if (const auto index = loadedEntries())
        if (const DesktopEntry* entry = index->find(identifier))
            return *entry;
    return std::nullopt;
}

} // namespace corvelle::ApplicationIdentity
