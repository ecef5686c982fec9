#pragma once

#include "CorvellePlatform/InstalledApplications.h"

#include <QIcon>
#include <QString>
#include <QStringList>

namespace corvelle {

// The applications of a freedesktop desktop: the installed desktop entries of the XDG data
// folders (ApplicationIdentity's index, read in the background, again when a folder changes) with
// their names in the user's language and their icons from the icon theme (DesktopIcons, loaded in
// the background), and the window manager's client list for what runs. Without an X display
// nothing runs.
class DesktopApplications final : public InstalledApplications {
public:
    std::optional<InstalledApplication> application(const QString& identifier) override;
    QList<InstalledApplication> all() override;
    QList<WindowedApplication> running() override;
    Subscription observeRunning(std::function<void()> changed) override;
    bool isLoaded() override;
    Subscription observeCatalogue(std::function<void()> changed) override;
};

} // namespace corvelle
