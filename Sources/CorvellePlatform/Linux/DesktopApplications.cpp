#include "CorvellePlatform/Linux/DesktopApplications.h"

#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace corvelle {

namespace {

QStringList dataFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QLatin1String("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    return QStringList{home} + dirs.split(':', Qt::SkipEmptyParts);
}

InstalledApplication made(const ApplicationIdentity::DesktopEntry& entry, const QStringList& languages) {
    return {entry.id, ApplicationIdentity::localizedName(entry, languages),
            DesktopApplications::icon(entry.icon)};
}

} // namespace

QStringList DesktopApplications::iconThemeFolders() {
    QStringList folders{QDir::homePath() + QLatin1String("/.icons")};
    for (const auto& folder : dataFolders())
        folders << folder + QLatin1String("/icons");
    folders.removeDuplicates();
    return folders;
}

QIcon DesktopApplications::icon(const QString& name) {
    if (name.isEmpty())
        return {};
    if (QDir::isAbsolutePath(name))
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    // Qt's icon loader reads the themes; it is told where they are now (the XDG folders may have
    // changed since it last looked) and falls back on hicolor, which every theme inherits.
    const QStringList themes = iconThemeFolders();
    if (QIcon::themeSearchPaths() != themes)
        QIcon::setThemeSearchPaths(themes);
    QStringList pixmaps;
    for (const auto& folder : dataFolders())
        pixmaps << folder + QLatin1String("/pixmaps");
    if (QIcon::fallbackSearchPaths() != pixmaps)
        QIcon::setFallbackSearchPaths(pixmaps);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    // Some entries name the file ("firefox.png"); themes hold the name alone.
    QString themed = name;
    for (const auto* suffix : {".png", ".svg", ".xpm"})
        if (themed.endsWith(QLatin1String(suffix)))
            themed.chop(4);
    QIcon icon = QIcon::fromTheme(themed);
    return icon.isNull() ? QIcon() : icon;
}

std::optional<InstalledApplication> DesktopApplications::application(const QString& identifier) {
    if (auto entry = ApplicationIdentity::installedEntry(identifier))
        return made(*entry, ApplicationIdentity::userLanguages());
    return std::nullopt;
}

QList<InstalledApplication> DesktopApplications::all() {
    const QStringList languages = ApplicationIdentity::userLanguages();
    QList<InstalledApplication> applications;
    for (const auto& entry : ApplicationIdentity::installedEntries())
        if (!entry.noDisplay)
            applications << made(entry, languages);
    return applications;
}

QList<WindowedApplication> DesktopApplications::running() {
    QList<WindowedApplication> applications;
    QHash<int32_t, std::optional<QString>> identifiers;
    QHash<QString, std::optional<InstalledApplication>> installed;
    for (const int32_t process : X11Desktop::clientWindowProcesses()) {
        if (!identifiers.contains(process))
            identifiers.insert(process, ApplicationIdentity::ofProcess(process));
        WindowedApplication application{process, identifiers.value(process), std::nullopt, {}};
        if (application.identifier) {
            if (!installed.contains(*application.identifier))
                installed.insert(*application.identifier, this->application(*application.identifier));
            if (const auto& entry = installed.value(*application.identifier)) {
                if (!entry->name.isEmpty())
                    application.name = entry->name;
                application.icon = entry->icon;
            }
        }
        applications << application;
    }
    return applications;
}

Subscription DesktopApplications::observeRunning(std::function<void()> changed) {
    return X11Desktop::watchClientList(std::move(changed));
}

} // namespace corvelle
