#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct DBusConnection;

namespace corvelle::testing {

// Sees every method call this process sends on the accessibility bus (through the accessibility
// library's connection), by watching the bus as a monitor over a connection of its own: what a
// read really costs, whichever code asked. Calls that the library sends an application over a
// direct connection of their own (GTK 3 offers one) pass the bus by and are not seen.
//
//   AccessibilityBusMonitor monitor(desktop.accessibilityBusAddress());
//   monitor.calls();                      // forgets what came before
//   reader.read();
//   const auto calls = monitor.calls();   // the read's calls, in order
class AccessibilityBusMonitor {
public:
    struct Call {
        std::string destination;
        std::string path;
        std::string interface;
        std::string member;
        // The basic arguments, written out: a call is a repeat of another when all five agree.
        std::string arguments;

        std::string question() const {
            return destination + " " + path + " " + interface + "." + member + "(" + arguments + ")";
        }
    };

    explicit AccessibilityBusMonitor(const std::string& busAddress);
    ~AccessibilityBusMonitor();
    AccessibilityBusMonitor(const AccessibilityBusMonitor&) = delete;
    AccessibilityBusMonitor& operator=(const AccessibilityBusMonitor&) = delete;

    // Empty when the monitor is watching.
    const std::string& failure() const { return failure_; }

    // The calls sent to applications since the last time this was asked (the bus daemon's own
    // calls left out): each call the process made before this one has reached the monitor, as a
    // marker call sent now is the last one read.
    std::vector<Call> calls();

    // The questions asked more than once among `calls`, with their counts.
    static std::map<std::string, int> repeats(const std::vector<Call>& calls);

private:
    DBusConnection* connection_ = nullptr;
    std::string sender_;
    std::string failure_;
};

} // namespace corvelle::testing
