#pragma once

#include "CorvellePlatform/Linux/DesktopInstallation.h"
#include "CorvellePlatform/LoginItems.h"

#include <QByteArray>
#include <QStringList>

namespace corvelle {

// Login items the freedesktop way (XDG autostart): the user's entry
// `configHome`/autostart/app.corvelle.Corvelle.desktop starts the installed program by its
// absolute path, which its TryExec names too, so that the desktop skips the entry once the
// program is gone (the package removed). Turning off deletes it, or, where a system-wide entry of
// that name stands in one of `configDirs`, hides that one with an entry that says Hidden=true.
// Nothing needs approval.
class XdgAutostart final : public LoginItems {
public:
    // $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS (default /etc/xdg) when left empty.
    explicit XdgAutostart(DesktopInstallation installation, QString configHome = {},
                          QStringList configDirs = {});

    QString userEntryPath() const;

    bool isAvailable() override { return installation_.isInstalled(); }
    Status status() override;
    void registerApp() override;
    void unregisterApp() override;
    bool openSettings() override;
    // Rewrites a user entry that starts Corvelle when its Exec or TryExec names another program
    // than this installed one (an older place, or an entry written before TryExec was).
    void refresh() override;

    // The entries written: one that starts `program` (`exec` is its Exec form), and one that
    // hides a system-wide entry.
    static QByteArray startEntry(const QString& exec, const QString& program);
    static QByteArray hidingEntry(const QString& exec);

private:
    // Whether an entry of that name in a system-wide folder starts Corvelle.
    bool systemEntryStarts() const;
    QString exec() const;
    void write(const QByteArray& entry);

    DesktopInstallation installation_;
    QString configHome_;
    QStringList configDirs_;
};

} // namespace corvelle
