#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"

#include <stdexcept>

namespace corvelle {

namespace {

// Until the platform offers login items, Corvelle is never one.
class NoLoginItems final : public LaunchAtLoginControl {
public:
    bool isAvailable() override { return false; }
    bool isEnabled() override { return false; }
    bool requiresApproval() override { return false; }
    void set(bool) override {
        throw std::runtime_error(
            "Launch at login works only when Corvelle runs from its installed location.");
    }
    void openSystemSettings() override {}
};

} // namespace

std::shared_ptr<LaunchAtLoginControl> LaunchAtLoginControl::live() {
    return std::make_shared<NoLoginItems>();
}

} // namespace corvelle
