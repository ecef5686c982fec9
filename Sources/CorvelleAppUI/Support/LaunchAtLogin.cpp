/*
 * Asks the current platform's login items afresh on each call and keeps no state, so a change made
 * elsewhere shows at the next query.
 */
#include "CorvelleAppUI/Support/LaunchAtLogin.h"

#include "CorvellePlatform/Platform.h"

namespace corvelle::LaunchAtLogin {

namespace {
LoginItems& items() {
    return *Platform::current().loginItems;
}
} // namespace

bool isAvailable() {
    return items().isAvailable();
}

bool isEnabled() {
    return isAvailable() && items().status() == LoginItems::Status::enabled;
}

bool requiresApproval() {
    return isAvailable() && items().status() == LoginItems::Status::requiresApproval;
}

void set(bool on) {
    if (!isAvailable())
        throw Unavailable();
    // Turning on registers from every status but enabled. Turning off also withdraws an entry
    // still awaiting approval; with any other status nothing is called.
    const LoginItems::Status status = items().status();
    if (on) {
        if (status != LoginItems::Status::enabled)
            items().registerApp();
        return;
    }
    if (status == LoginItems::Status::enabled || status == LoginItems::Status::requiresApproval)
        items().unregisterApp();
}

void openSystemSettings() {
    items().openSettings();
}

} // namespace corvelle::LaunchAtLogin
