#pragma once

#include <QString>
#include <QStringList>

namespace corvelle {

// Whether the running Corvelle is an installed one, as opposed to a program run from a build
// folder. Installed means a visible desktop entry app.corvelle.Corvelle.desktop
// (neither NoDisplay nor Hidden) in one of the desktop's applications folders starts this very
// program, as `cmake --install` and the Debian package put it there. A build folder's program is
// not installed.
struct DesktopInstallation {
    static QString desktopEntryName() { return QStringLiteral("app.corvelle.Corvelle.desktop"); }

    // The running program, absolute, links resolved.
    QString program;
    // The installed entry that starts it; empty when there is none.
    QString desktopEntry;

    bool isInstalled() const { return !desktopEntry.isEmpty(); }

    // `program` among the applications folders given, most important first.
    static DesktopInstallation find(const QString& program, const QStringList& applicationFolders);
    // This process's program among the desktop's applications folders ($XDG_DATA_HOME, then
    // $XDG_DATA_DIRS).
    static DesktopInstallation current();
};

} // namespace corvelle
