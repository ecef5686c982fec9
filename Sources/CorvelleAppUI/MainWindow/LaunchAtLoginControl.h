#pragma once

#include <memory>

namespace corvelle {

// Corvelle as a login item, as the Permissions page reads and changes it. Main thread only.
class LaunchAtLoginControl {
public:
    virtual ~LaunchAtLoginControl() = default;

    // Whether this Corvelle can be started at login (it runs from its installed location).
    virtual bool isAvailable() = 0;
    virtual bool isEnabled() = 0;
    virtual bool requiresApproval() = 0;
    // Throws a std::exception whose what() is the sentence for the user.
    virtual void set(bool on) = 0;
    // The desktop's settings of the programs started at login.
    virtual void openSystemSettings() = 0;

    // Over the platform's login items.
    static std::shared_ptr<LaunchAtLoginControl> live();
};

} // namespace corvelle
