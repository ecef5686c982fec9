#pragma once

#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// A desktop of the test's own: a private D-Bus session bus, an X server (Xvfb, its display
// chosen by the server), optionally the accessibility bus with its registry and a window
// manager (openbox, which gives focus and reports the active window). Every daemon runs in a
// process group of its own and the whole group is stopped on destruction; every file lives
// under a temporary folder. Nothing of the user's session is reached.
//
//   PrivateDesktop desktop;
//   if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
//   ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
//
// Start programs in it with environment() (ChildProcess merges it into this process's).
class PrivateDesktop {
public:
    struct Options {
        bool accessibility = true;
        bool windowManager = true;
        std::string screen = "1280x1024x24";
    };

    // Generous: every wait polls a real condition and ends as soon as it holds.
    static constexpr std::chrono::seconds startLimit{60};

    PrivateDesktop() : PrivateDesktop(Options{}) {}
    explicit PrivateDesktop(Options options);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Non-empty when a program the desktop needs is not installed: the test should skip.
    const std::string& skipReason() const { return skipReason_; }
    // Non-empty when a program was there but the desktop did not come up.
    const std::string& failure() const { return failure_; }
    bool isReady() const { return skipReason_.empty() && failure_.empty(); }

    // ":N"
    const std::string& display() const { return display_; }
    const std::string& sessionBusAddress() const { return busAddress_; }
    // Empty without the accessibility bus.
    const std::string& accessibilityBusAddress() const { return accessibilityAddress_; }
    // DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, the XDG folders, and the toolkit choices that
    // keep programs on this X server (QT_QPA_PLATFORM, GDK_BACKEND). Programs find the
    // accessibility bus through the session bus (org.a11y.Bus), as on a real desktop: Qt does not
    // follow AT_SPI_BUS_ADDRESS, so it is left unset.
    std::map<std::string, std::string> environment() const;
    // Puts the bus and display variables (not HOME) into this process. Accessibility and D-Bus
    // libraries read them once, so a process uses one desktop: see shared().
    void applyEnvironment() const;
    const std::filesystem::path& root() const { return root_.path(); }
    // Runs an X or D-Bus tool (xdotool, xprop, busctl --user) on this display and session bus to
    // its end: its exit status and output.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // The accessibility bus launcher (org.a11y.Bus), or 0 without one.
    pid_t accessibilityLauncherPid() const { return accessibilityGroup_; }

    // One desktop for the whole test process, started on first use and stopped at exit. The
    // accessibility library binds to the first accessibility bus it meets, so tests of one
    // process that read other applications share it (ctest runs each test in a process of its
    // own, where it is that test's own desktop).
    static PrivateDesktop& shared();

    // Starts a program in this desktop's environment, in a process group of its own (its output
    // goes to a log beside the desktop's); keepFd becomes its descriptor 3. 0 when it did not start.
    pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) const;
    // Stops the whole group (SIGTERM, then SIGKILL after 10 s) and reaps its leader.
    static void stopGroup(pid_t& group);

private:
    // Starts a daemon into `group` that reports one line on descriptor 3 (its address, its
    // display): that line, or nothing when it did not start or said nothing by the deadline.
    std::optional<std::string> spawnReporting(const std::vector<std::string>& argv, pid_t& group,
                                              std::chrono::steady_clock::time_point deadline);
    bool waitForAccessibilityBus();
    bool waitForWindowManager();

    Options options_;
    TempDir root_;
    std::string skipReason_;
    std::string failure_;
    std::string display_;
    std::string busAddress_;
    std::string accessibilityAddress_;
    pid_t busGroup_ = 0;
    pid_t xGroup_ = 0;
    pid_t accessibilityGroup_ = 0;
    pid_t windowManagerGroup_ = 0;
};

} // namespace corvelle::testing
