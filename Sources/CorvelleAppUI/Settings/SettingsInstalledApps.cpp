/*
 * Turns application identifiers into names and icons for the settings, and runs the dialog that
 * picks more of them. resolve() asks the platform's catalogue first, then the table of known
 * names, and remembers the answer once the catalogue is loaded; distinctApplications() builds on
 * it to merge identifiers of one application. running() lists open applications from their windows
 * instead. The cache is shared by all callers and has no lock, so calls to resolve() must stay on
 * one thread.
 */
#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"

#include "CorvelleAppUI/Settings/SettingsAppChooser.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QHashFunctions>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

namespace corvelle {

size_t qHash(const SettingsInstalledApp& app, size_t seed) noexcept {
    return qHash(app.bundleIdentifier, seed);
}

namespace SettingsInstalledApps {

namespace {

// Allocated once and not deleted, so no static destructor touches the icons at exit, when the
// application object may already be gone.
QHash<QString, SettingsInstalledApp>& cache() {
    static auto* resolved = new QHash<QString, SettingsInstalledApp>();
    return *resolved;
}

// The name the desktop shows for an installed application: its (localised) Name, or, when it
// has none, its desktop entry id, which is the entry's file name without ".desktop".
QString displayName(const InstalledApplication& application) {
    return application.name.isEmpty() ? application.identifier : application.name;
}

} // namespace

// Serves as fallback names and also as the test of sameness: two identifiers given the same name
// here, such as the two for Bitwarden, are treated as one application.
const std::vector<std::pair<QString, QString>>& knownNames() {
    static const std::vector<std::pair<QString, QString>> names{
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")},
        {QStringLiteral("org.gnome.Console"), QStringLiteral("Console")},
        {QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("dev.warp.Warp"), QStringLiteral("Warp")},
        {QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("Ghostty")},
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("1password"), QStringLiteral("1Password")},
        {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")},
        {QStringLiteral("bitwarden"), QStringLiteral("Bitwarden")},
        {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("Bitwarden")},
        {QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("Passwords and Keys")},
    };
    return names;
}

bool isSameApplication(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const auto knownName = [](const QString& identifier) -> std::optional<QString> {
        for (const auto& [known, name] : knownNames())
            if (known == identifier)
                return name;
        return std::nullopt;
    };
    const auto nameOfA = knownName(a);
    // The first test matters: two unknown identifiers both give nullopt, which compare equal, and
    // would otherwise pass as the same application.
    return nameOfA && nameOfA == knownName(b);
}

SettingsInstalledApp resolve(const QString& bundleIdentifier) {
    if (auto found = cache().constFind(bundleIdentifier); found != cache().cend())
        return *found;
    SettingsInstalledApp app{bundleIdentifier, bundleIdentifier, {}, false};
    const auto& applications = Platform::current().applications;
    // While the catalogue is loading, a miss proves nothing, so the answer is returned but not
    // cached; otherwise an installed application could stay marked as missing. Having no catalogue
    // counts as settled, as nothing will arrive.
    const bool settled = !applications || applications->isLoaded();
    if (auto installed = applications ? applications->application(bundleIdentifier) : std::nullopt) {
        app.name = displayName(*installed);
        app.icon = installed->icon;
        app.isInstalled = true;
    } else {
        for (const auto& [identifier, name] : knownNames())
            if (identifier == bundleIdentifier)
                app.name = name;
    }
    if (settled)
        cache().insert(bundleIdentifier, app);
    return app;
}

// Keeps the place of the first identifier but prefers an installed one. With "bitwarden" missing
// and "com.bitwarden.desktop" installed, the pair gives one entry, at the first's position, with
// the second's identifier, name and icon.
QList<SettingsInstalledApp> distinctApplications(const QStringList& identifiers) {
    QList<SettingsInstalledApp> apps;
    for (const auto& identifier : identifiers) {
        const auto same = std::find_if(apps.begin(), apps.end(), [&](const SettingsInstalledApp& listed) {
            return isSameApplication(listed.bundleIdentifier, identifier);
        });
        if (same == apps.end()) {
            apps << resolve(identifier);
        } else if (!same->isInstalled) {
            if (SettingsInstalledApp app = resolve(identifier); app.isInstalled)
                *same = std::move(app);
        }
    }
    return apps;
}

QList<SettingsInstalledApp> running() {
    const auto& applications = Platform::current().applications;
    if (!applications)
        return {};
    const auto ownProcess = int32_t(QCoreApplication::applicationPid());
    QSet<QString> taken;
    QList<SettingsInstalledApp> entries;
    for (const auto& window : applications->running()) {
        // Corvelle itself, by its identifier or (run from a build folder, where it may go by its
        // program's name) by its process.
        if (!window.identifier || *window.identifier == AppInfo::bundleIdentifier ||
            window.processIdentifier == ownProcess || taken.contains(*window.identifier))
            continue;
        // The first window of an application supplies its name and icon; its further windows are
        // skipped.
        taken.insert(*window.identifier);
        entries << SettingsInstalledApp{*window.identifier, window.name.value_or(*window.identifier),
                                        window.icon, true};
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

// Returns at once; the result comes later through `chosen`, with an empty list when the dialog is
// cancelled.
void chooseApplications(QWidget* parent, std::function<void(QStringList)> chosen) {
    const auto& applications = Platform::current().applications;
    const bool loaded = !applications || applications->isLoaded();
    auto* chooser = new SettingsAppChooser(
        applications && loaded ? applications->all() : QList<InstalledApplication>{}, parent);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The subscription must outlive this function, so the destroyed handler holds it and cancels
    // it when the dialog goes.
    if (applications) {
        // The list fills once the installed applications are read; icons appear as they load.
        auto watching = std::make_shared<Subscription>();
        *watching = applications->observeCatalogue(
            [chooser = QPointer<SettingsAppChooser>(chooser), applications, filled = loaded]() mutable {
                if (!chooser)
                    return;
                // Fills the list at most once: setApplications() drops the selection, so later
                // notices only repaint.
                if (!filled && applications->isLoaded()) {
                    filled = true;
                    chooser->setApplications(applications->all());
                }
                chooser->list()->viewport()->update();
            });
        QObject::connect(chooser, &QObject::destroyed, [watching] { watching->cancel(); });
    }
    chooser->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(chooser, &QDialog::finished, chooser,
                     [chooser, owner = QPointer<QWidget>(parent), hadOwner = parent != nullptr,
                      chosen = std::move(chosen)](int result) {
                         // hadOwner tells a parent that was destroyed from one never given. In the
                         // first case the callback is not called, as what it refers to may have
                         // gone with the parent.
                         if (hadOwner && !owner)
                             return;
                         chosen(result == QDialog::Accepted ? chooser->chosen() : QStringList{});
                     });
    chooser->open();
}

// Wraps text holding right-to-left letters or direction controls in U+2068 and U+2069, so that its
// direction does not reorder the text around it. Other text comes back unchanged.
QString isolated(const QString& text) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return QChar(0x2068) + text + QChar(0x2069);
        default:
            break;
        }
    }
    return text;
}

// Without this, resolve() would go on answering from what an earlier test's platform supplied.
void resetCacheForTesting() {
    cache().clear();
}

} // namespace SettingsInstalledApps

} // namespace corvelle
