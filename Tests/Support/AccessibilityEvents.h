#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// The events of one kind that the desktop's applications send on the accessibility bus, as a
// screen reader hears them (through libatspi). Applications send only the events somebody has
// registered for, and learn of a registration as they start: make this before the program it
// listens to. The process's environment must name the desktop's session bus first.
//
//   AccessibilityEvents changes("object:children-changed");
//   ... start the program, act ...
//   waitUntil([&] { return !changes.heard().empty(); });
class AccessibilityEvents {
public:
    struct Event {
        // The event's detail, the last part of its type: "remove" of "object:children-changed:remove".
        std::string detail;
        // The object it is about, read as the event arrived.
        std::string sourceName;
        pid_t process = 0;
    };

    explicit AccessibilityEvents(const std::string& kind);
    ~AccessibilityEvents();
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    bool isRegistered() const;
    // Everything heard so far, with what has arrived by now.
    const std::vector<Event>& heard();

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace corvelle::testing
