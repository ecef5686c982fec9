/*
 * Implements the login item interface by passing each call straight to LaunchAtLogin. The object
 * keeps no state, so separate instances are interchangeable, and an exception thrown while setting
 * reaches the caller unchanged.
 */
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"

#include "CorvelleAppUI/Support/LaunchAtLogin.h"

namespace corvelle {

namespace {

class LiveLoginItems final : public LaunchAtLoginControl {
public:
    bool isAvailable() override { return LaunchAtLogin::isAvailable(); }
    bool isEnabled() override { return LaunchAtLogin::isEnabled(); }
    bool requiresApproval() override { return LaunchAtLogin::requiresApproval(); }
    void set(bool on) override { LaunchAtLogin::set(on); }
    void openSystemSettings() override { LaunchAtLogin::openSystemSettings(); }
};

} // namespace

std::shared_ptr<LaunchAtLoginControl> LaunchAtLoginControl::live() {
    return std::make_shared<LiveLoginItems>();
}

} // namespace corvelle
