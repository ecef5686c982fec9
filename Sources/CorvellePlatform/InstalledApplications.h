#pragma once

#include "CorvellePlatform/Subscription.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvelle {

// An application installed on this computer, under the identifier the accessibility service
// reports for it (on Linux its desktop entry id).
struct InstalledApplication {
    QString identifier;
    // In the user's language; empty when the application names itself nowhere.
    QString name;
    // Null when it has none, or none that can be found. It may load in the background: until it
    // has, it draws nothing (observeCatalogue tells when it is there).
    QIcon icon;
};

// An application with a window on screen now.
struct WindowedApplication {
    int32_t processIdentifier = 0;
    // None when the process cannot be told apart (it is gone already).
    std::optional<QString> identifier;
    // The installed application's name and icon, when it is installed.
    std::optional<QString> name;
    QIcon icon;
};

// The desktop's catalogue of applications: what is installed, with its name and icon, and what
// runs now with a window of its own. The catalogue may be read in the background: until it has
// been, nothing is installed. Main thread only.
class InstalledApplications {
public:
    virtual ~InstalledApplications() = default;

    // The installed application of that identifier, also one hidden from the desktop's menus;
    // nothing when none is installed.
    virtual std::optional<InstalledApplication> application(const QString& identifier) = 0;
    // The applications a user can start from the desktop's menus, each once.
    virtual QList<InstalledApplication> all() = 0;
    // One entry for each ordinary window on screen, in the window manager's order (an
    // application with two windows comes twice).
    virtual QList<WindowedApplication> running() = 0;
    // Calls `changed` on the main thread whenever a window opens or closes, while the
    // subscription lives.
    virtual Subscription observeRunning(std::function<void()> changed) = 0;
    // Whether the installed applications have been read (as the desktop's folders are now).
    virtual bool isLoaded() { return true; }
    // Calls `changed` on the main thread whenever the installed applications were read again or
    // an icon finished loading, while the subscription lives.
    virtual Subscription observeCatalogue(std::function<void()>) { return {}; }
};

} // namespace corvelle
