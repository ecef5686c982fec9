#include "CorvellePlatform/Platform.h"

#include <mutex>
#include <optional>

namespace corvelle {

namespace {
std::mutex installMutex;

std::optional<Platform>& installed() {
    // Never destroyed: services outlive every store that holds on to them, up to exit.
    static auto* platform = new std::optional<Platform>();
    return *platform;
}
} // namespace

void Platform::install(Platform platform) {
    std::lock_guard lock(installMutex);
    installed() = std::move(platform);
}

void Platform::reset() {
    std::lock_guard lock(installMutex);
    installed().reset();
}

const Platform& Platform::current() {
    std::lock_guard lock(installMutex);
    auto& platform = installed();
    if (!platform)
        platform = system();
    return *platform;
}

} // namespace corvelle
