#include "Support/PrivateXDisplay.h"

#include "Support/PrivateSecretService.h"

#include <chrono>
#include <poll.h>

namespace corvelle::testing {

namespace {
// Waits for a condition that real processes bring about, checking it a few times a second; the
// limit only keeps a broken machine from hanging the test.
template <class Check> bool eventually(Check check, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (check())
            return true;
        ::poll(nullptr, 0, 100);
    }
    return check();
}
} // namespace

PrivateXDisplay::PrivateXDisplay() {
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24",
                                                  "-nolisten", "tcp", "-noreset"});
    const auto number = server_->readLine();
    if (!number || number->empty() || number->front() < '0' || number->front() > '9') {
        failure_ = "Xvfb did not start: " + server_->errorOutput();
        return;
    }
    display_ = ":" + number->substr(0, number->find_first_not_of("0123456789"));
    windowManager_ =
        std::make_unique<ChildProcess>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
                                       std::map<std::string, std::string>{{"DISPLAY", display_}});
    // The window manager is up once it has announced itself on the root window.
    const bool managed = eventually([this] {
        std::string printed;
        return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &printed) == 0 &&
               printed.find("window id") != std::string::npos;
    });
    if (!managed)
        failure_ = "openbox did not start: " + windowManager_->errorOutput();
}

PrivateXDisplay::~PrivateXDisplay() {
    windowManager_.reset();
    server_.reset();
}

std::map<std::string, std::string> PrivateXDisplay::environment() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}};
}

int PrivateXDisplay::run(const std::vector<std::string>& argv, std::string* output) const {
    std::string ignored;
    return runProgram(argv, {{"DISPLAY", display_}}, {}, output ? output : &ignored);
}

} // namespace corvelle::testing
