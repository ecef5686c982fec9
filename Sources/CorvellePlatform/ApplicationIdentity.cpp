#include "CorvellePlatform/ApplicationIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <mutex>

namespace corvelle::ApplicationIdentity {

namespace {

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
        if (found && *found != entry.id)
            return std::nullopt;
        found = entry.id;
    }
    return found;
}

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
    if (auto gtk = nonEmpty(facts.gtkApplicationID))
        return gtk;
    for (const auto& wmClass : {nonEmpty(facts.wmClassName), nonEmpty(facts.wmClassInstance)}) {
        if (!wmClass)
            continue;
        if (auto id = matchWindowClass(*wmClass, installed))
            return id;
    }
    if (auto launched = nonEmpty(facts.launchedDesktopFile))
        return desktopFileID(*launched, applicationFolders());
    return nonEmpty(facts.executableName);
}

std::optional<DesktopEntry> parseDesktopEntry(const QString& id, const QByteArray& contents) {
    DesktopEntry entry;
    entry.id = id;
    bool inMainGroup = false, sawMainGroup = false;
    QString type;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(']') && key.size() > 6)
            entry.localizedNames.insert(key.mid(5, key.size() - 6), value);
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("NoDisplay"))
            entry.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return std::nullopt;
    }
    if (!sawMainGroup || (!type.isEmpty() && type != QLatin1String("Application")))
        return std::nullopt;
    return entry;
}

QString localizedName(const DesktopEntry& entry, const QStringList& languages) {
    for (QString language : languages) {
        language.replace('-', '_');
        // ll_CC.encoding@modifier: the encoding never names an entry's key.
        QString modifier;
        if (const auto at = language.indexOf('@'); at >= 0) {
            modifier = language.mid(at);
            language.truncate(at);
        }
        if (const auto dot = language.indexOf('.'); dot >= 0)
            language.truncate(dot);
        const QString bare = language.section('_', 0, 0);
        QStringList keys;
        if (!modifier.isEmpty())
            keys << language + modifier;
        keys << language;
        if (!modifier.isEmpty() && bare != language)
            keys << bare + modifier;
        keys << bare;
        for (const auto& key : keys)
            if (auto found = entry.localizedNames.constFind(key);
                found != entry.localizedNames.cend() && !found->isEmpty())
                return *found;
    }
    return entry.name;
}

QStringList userLanguages() {
    return QLocale().uiLanguages();
}

QString desktopFileID(const QString& path, const QStringList& folders) {
    const QString clean = QDir::cleanPath(path);
    for (const auto& folder : folders) {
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

QList<DesktopEntry> installedEntries() {
    // Scanning reads every entry file; keep the result until a folder's contents change.
    static std::mutex mutex;
    static QList<DesktopEntry> cached;
    static QStringList cachedKey;
    std::lock_guard lock(mutex);
    const QStringList folders = applicationFolders();
    QStringList key;
    for (const auto& folder : folders) {
        QFileInfo info(folder);
        key << folder + '@' +
                   (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) : "-");
    }
    if (key == cachedKey)
        return cached;

    QList<DesktopEntry> entries;
    QHash<QString, bool> seen;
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
        ids.sort();
        for (const auto& id : ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id, true);
            QFile file(paths.value(id));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto entry = parseDesktopEntry(id, file.read(1 << 20)))
                entries << *entry;
        }
    }
    cached = entries;
    cachedKey = key;
    return entries;
}

std::optional<DesktopEntry> installedEntry(const QString& identifier) {
    for (const auto& entry : installedEntries())
        if (entry.id == identifier)
            return entry;
    return std::nullopt;
}

} // namespace corvelle::ApplicationIdentity
