#pragma once

#include <QString>
#include <stdexcept>

namespace corvelle::LaunchAtLogin {

// Corvelle does not run from its installed place (a build folder, say), so it cannot be started
// at login.
class Unavailable : public std::runtime_error {
public:
    Unavailable() : std::runtime_error(description().toStdString()) {}
    static QString description() {
        return QStringLiteral("Launch at login works only when Corvelle runs from its installed location.");
    }
};

// Corvelle itself as a login item, over the platform's login items. Main thread only.
bool isAvailable();
bool isEnabled();
bool requiresApproval();
// Throws Unavailable, or the login items' LoginItemError unchanged.
void set(bool on);
// The desktop's settings of the programs started at login.
void openSystemSettings();

} // namespace corvelle::LaunchAtLogin
