/*
 * Records the method calls that this process's accessibility library sends over the accessibility
 * bus. The constructor opens a second connection and turns it into a monitor that sees only
 * messages from the library's own connection. Calls then queue up there until calls() sends a
 * marker through the library's connection and reads up to it, and repeats() counts the equal ones
 * in such a list. A non-empty failure_, set at any stage, makes later calls() return nothing.
 */
#include "Support/AccessibilityBusMonitor.h"

#include <atspi/atspi.h>
#include <chrono>
#include <dbus/dbus.h>

namespace corvelle::testing {

namespace {

constexpr const char* driver = "org.freedesktop.DBus";
// The marker: a question only the monitor's own reading asks.
constexpr const char* markerMember = "GetId";

// Joins the top-level arguments with commas. Containers are not entered and leave only their type
// code, so a string x, an int32 -1 and an array give "x",-1,a.
std::string basicArguments(DBusMessage* message) {
    std::string written;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(message, &iter))
        return written;
    do {
        const int type = dbus_message_iter_get_arg_type(&iter);
        if (!written.empty())
            written += ",";
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(&iter, &text);
            written += std::string("\"") + (text ? text : "") + "\"";
        } else if (type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32) {
            // Both integer types fill the same four bytes, and the cast restores the sign:
            // 0xffffffff reads as -1 for an int32 and 4294967295 for a uint32.
            dbus_uint32_t number = 0;
            dbus_message_iter_get_basic(&iter, &number);
            written += type == DBUS_TYPE_INT32 ? std::to_string(int32_t(number)) : std::to_string(number);
        } else if (type == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t truth = false;
            dbus_message_iter_get_basic(&iter, &truth);
            written += truth ? "true" : "false";
        } else {
            written += char(type);
        }
    } while (dbus_message_iter_next(&iter));
    return written;
}

} // namespace

AccessibilityBusMonitor::AccessibilityBusMonitor(const std::string& busAddress) {
    DBusConnection* ours = atspi_get_a11y_bus();
    const char* unique = ours ? dbus_bus_get_unique_name(ours) : nullptr;
    if (!unique || busAddress.empty()) {
        failure_ = "the accessibility library has no bus connection";
        return;
    }
    sender_ = unique;
    DBusError error;
    dbus_error_init(&error);
    // Private, because a connection that becomes a monitor may no longer send, and the library
    // must go on using its own.
    connection_ = dbus_connection_open_private(busAddress.c_str(), &error);
    if (!connection_ || !dbus_bus_register(connection_, &error)) {
        failure_ =
            std::string("cannot connect to the accessibility bus: ") + (error.message ? error.message : "");
        dbus_error_free(&error);
        return;
    }
    // Losing the bus must not end the test process; calls() notices it when reading fails.
    dbus_connection_set_exit_on_disconnect(connection_, false);
    const std::string rule = "type='method_call',sender='" + sender_ + "'";
    const char* rules[] = {rule.c_str()};
    // For an array libdbus wants the address of a pointer to its first element, hence the extra
    // variable.
    const char** rulesPointer = rules;
    DBusMessage* become = dbus_message_new_method_call(driver, "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    dbus_uint32_t flags = 0;
    dbus_message_append_args(become, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesPointer, 1, DBUS_TYPE_UINT32,
                             &flags, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, become, 5000, &error);
    dbus_message_unref(become);
    if (!reply) {
        failure_ = std::string("the bus refused a monitor: ") + (error.message ? error.message : "");
        dbus_error_free(&error);
        return;
    }
    dbus_message_unref(reply);
}

// A private connection must be closed before its last reference goes. It can exist even after a
// failed constructor, when registering or monitoring was refused.
AccessibilityBusMonitor::~AccessibilityBusMonitor() {
    if (connection_) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

// Takes messages off the queue, so each reading returns only what came since the last one.
std::vector<AccessibilityBusMonitor::Call> AccessibilityBusMonitor::calls() {
    std::vector<Call> seen;
    if (!failure_.empty())
        return seen;
    // The marker goes the same way as every call before it, so it is read after them.
    DBusConnection* ours = atspi_get_a11y_bus();
    DBusMessage* marker =
        dbus_message_new_method_call(driver, "/org/freedesktop/DBus", "org.freedesktop.DBus", markerMember);
    // The answer itself is unused: a lost marker shows as the time limit running out below.
    DBusMessage* answer = dbus_connection_send_with_reply_and_block(ours, marker, 5000, nullptr);
    dbus_message_unref(marker);
    if (answer)
        dbus_message_unref(answer);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
        DBusMessage* message = dbus_connection_pop_message(connection_);
        if (!message) {
            if (!dbus_connection_read_write(connection_, 1000))
                break;
            continue;
        }
        Call call;
        const auto text = [](const char* value) { return std::string(value ? value : ""); };
        call.destination = text(dbus_message_get_destination(message));
        call.path = text(dbus_message_get_path(message));
        call.interface = text(dbus_message_get_interface(message));
        call.member = text(dbus_message_get_member(message));
        // Worked out before the call is moved into the list, which may empty its strings.
        const bool isMarker = call.destination == driver && call.member == markerMember;
        // Calls to the bus itself, the marker among them, are not recorded.
        if (call.destination != driver) {
            call.arguments = basicArguments(message);
            seen.push_back(std::move(call));
        }
        dbus_message_unref(message);
        if (isMarker)
            return seen;
    }
    failure_ = "the marker call never reached the monitor";
    return seen;
}

// Calls with equal question() count together; asked A, B, A, only A stays, with 2.
std::map<std::string, int> AccessibilityBusMonitor::repeats(const std::vector<Call>& calls) {
    std::map<std::string, int> counts;
    for (const Call& call : calls)
        ++counts[call.question()];
    std::erase_if(counts, [](const auto& entry) { return entry.second < 2; });
    return counts;
}

} // namespace corvelle::testing
