#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// One object of another application as assistive technologies see it.
struct AccessibleNode {
    // AT-SPI's role name ("push button", "check box", "label", …).
    std::string role;
    std::string name;
    std::string description;
    bool focused = false;
    bool focusable = false;
    bool enabled = false;
    bool checked = false;
    bool showing = false;
    bool selected = false;
    // A window: it has the activation, so keys go to it.
    bool active = false;
    std::vector<std::string> actions;
    // Each action's key binding ("Ctrl+Q"), empty where it has none.
    std::vector<std::string> keyBindings;
    // On the screen, in pixels; empty without a component.
    int x = 0, y = 0, width = 0, height = 0;
    // Which of the application's top-level windows it lies in, by position on the bus.
    int window = 0;
};

// An application on the accessibility bus, found by its process id, read through libatspi the way
// a screen reader reads it. The process's environment must name the desktop's session bus before
// the first use (DesktopApp, PrivateDesktop::applyEnvironment), as libatspi binds to one bus.
// Every call reads afresh.
class AccessibleApplication {
public:
    explicit AccessibleApplication(pid_t pid) : pid_(pid) {}

    // Every object of the application's windows, in tree order (windows first); empty while the
    // application is not on the bus.
    std::vector<AccessibleNode> nodes() const;
    // The same for the windows `window` accepts only.
    std::vector<AccessibleNode> nodes(const std::function<bool(const AccessibleNode&)>& window) const;
    // Only the windows, without what is in them: quick enough to poll.
    std::vector<AccessibleNode> windows() const;
    // The object with the keyboard focus, read afresh (only its state is read of the others:
    // quick enough to follow Tab).
    std::optional<AccessibleNode> focused() const;
    // The first object with that role and name, read afresh.
    std::optional<AccessibleNode> find(const std::string& role, const std::string& name) const;
    // Waits (running the Qt event loop when there is one) until such an object shows.
    std::optional<AccessibleNode> waitFor(const std::string& role, const std::string& name,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Runs the object's action of that name ("Press", "Toggle"); false when there is no such object
    // or action, or the application refused.
    bool doAction(const std::string& role, const std::string& name, const std::string& action) const;
    // The same for the object in that window (AccessibleNode::window) only.
    bool doAction(const std::string& role, const std::string& name, const std::string& action,
                  int window) const;

    // The applications on the bus, "name (pid)" each: for failure messages.
    static std::string listApplications();

private:
    pid_t pid_;
};

} // namespace corvelle::testing
