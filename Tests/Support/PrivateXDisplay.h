#pragma once

#include "Support/ChildProcess.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvelle::testing {

// A private X server (Xvfb, the display number chosen by the server itself) with a small window
// manager (openbox) on it, for tests of real windows: nothing of the user's desktop is reached.
// Both are stopped on destruction.
class PrivateXDisplay {
public:
    PrivateXDisplay();
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // Empty when the server and the window manager came up; otherwise what failed.
    const std::string& failure() const { return failure_; }
    // ":N".
    const std::string& display() const { return display_; }
    // What a Qt client needs to run on this display.
    std::map<std::string, std::string> environment() const;
    // Runs an X tool (xdotool, xprop) on this display to its end: its exit status and output.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const;

private:
    std::string failure_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};

} // namespace corvelle::testing
