#pragma once

#include "CorvellePlatform/InstalledApplications.h"

#include <QIcon>
#include <QString>
#include <QStringList>

namespace corvelle {

// The applications of a freedesktop desktop: the installed desktop entries of the XDG data
// folders (ApplicationIdentity's index, read again when a folder changes) with their names in the
// user's language and their icons from the icon theme, and the window manager's client list for
// what runs. Without an X display nothing runs.
class DesktopApplications final : public InstalledApplications {
public:
    std::optional<InstalledApplication> application(const QString& identifier) override;
    QList<InstalledApplication> all() override;
    QList<WindowedApplication> running() override;
    Subscription observeRunning(std::function<void()> changed) override;

    // The icon an entry's Icon= names: an absolute file, else the icon of that name in the
    // desktop's icon theme or in hicolor (SVG included), else an unthemed picture of the pixmaps
    // folders. Null when there is none.
    static QIcon icon(const QString& name);
    // Where icon themes live: ~/.icons, then each XDG data folder's icons folder.
    static QStringList iconThemeFolders();
};

} // namespace corvelle
