/*
 * Helpers around libatspi and raw D-Bus: they identify an accessible by bus name and path, turn
 * errors into AXError, and read an element's states as one 64-bit set. askStates() bypasses
 * libatspi to use a time-out of its own, passing the reply to statesIn() or the error name to
 * classifyReplyError(). Callers test single states with holds().
 */
#include "CorvellePlatform/Linux/AtspiCalls.h"

namespace corvelle::AtspiCalls {

// Reads the fields of the AtspiObject base directly. A null accessible, application or name gives
// an empty string, which askStates() treats as an invalid element.
std::string busNameOf(AtspiAccessible* accessible) {
    const auto* object = reinterpret_cast<const AtspiObject*>(accessible);
    return object && object->app && object->app->bus_name ? object->app->bus_name : std::string();
}

std::string pathOf(AtspiAccessible* accessible) {
    const auto* object = reinterpret_cast<const AtspiObject*>(accessible);
    return object && object->path ? object->path : std::string();
}

bool sameAccessible(AtspiAccessible* a, AtspiAccessible* b) {
    if (a == b)
        return true;
    // Two proxy objects can stand for one element. The path alone does not settle it, since
    // different applications may use the same paths.
    return a && b && busNameOf(a) == busNameOf(b) && pathOf(a) == pathOf(b);
}

namespace {
AXError classifyMessage(const QString& message) {
    if (message.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("NoReply")) ||
        message.contains(QLatin1String("Did not receive a reply")))
        return AXError::cannotComplete;
    if (message.contains(QLatin1String("ServiceUnknown")) ||
        message.contains(QLatin1String("UnknownObject")) || message.contains(QLatin1String("does not exist")))
        return AXError::invalidElement;
    return AXError::failure;
}
} // namespace

// libatspi reports every failed call as an IPC error; only its words tell a time-out (its own
// "timeout from dbind" or D-Bus's NoReply) from an application that is gone.
AXError classify(GError* error) {
    // Takes ownership of the error: the text is copied into a QString before the error is freed,
    // so the caller must not use it again.
    if (!error)
        return AXError::success;
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    g_error_free(error);
    return classifyMessage(message);
}

// Takes ownership of text and frees it; null becomes an empty string.
QString takeString(gchar* text) {
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// Success means that the application answered, even with an error of its own, in which case the
// states are 0. With any other result *states is left as it was. Passing null for states asks only
// whether the application responds.
AXError askStates(AtspiAccessible* accessible, int timeoutMs, uint64_t* states) {
    DBusConnection* bus = atspi_get_a11y_bus();
    const std::string busName = busNameOf(accessible), path = pathOf(accessible);
    if (!bus || busName.empty() || path.empty())
        return AXError::invalidElement;
    DBusMessage* call =
        dbus_message_new_method_call(busName.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetState");
    if (!call)
        return AXError::failure;
    DBusError error;
    dbus_error_init(&error);
    // Blocks without dispatching: whatever else arrives meanwhile waits in the queue.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &error);
    dbus_message_unref(call);
    if (reply) {
        // The state words lie inside the reply, so they are read before it is released.
        if (states)
            *states = statesIn(reply);
        dbus_message_unref(reply);
        return AXError::success;
    }
    // The name belongs to the error and must be classified before dbus_error_free().
    const AXError failed = classifyReplyError(error.name);
    dbus_error_free(&error);
    // Any other error is an answer: the application is there.
    if (failed == AXError::success && states)
        *states = 0;
    return failed;
}

// Success here means only that the error does not show a silent or absent application: an unknown
// method, for example, was still refused by someone. A null name counts the same way.
AXError classifyReplyError(const char* name) {
    const QString error = QString::fromUtf8(name ? name : "");
    if (error == QLatin1String(DBUS_ERROR_NO_REPLY) || error == QLatin1String(DBUS_ERROR_TIMEOUT))
        return AXError::cannotComplete;
    if (error == QLatin1String(DBUS_ERROR_SERVICE_UNKNOWN) ||
        error == QLatin1String(DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        error == QLatin1String(DBUS_ERROR_UNKNOWN_OBJECT) || error == QLatin1String(DBUS_ERROR_DISCONNECTED))
        return AXError::invalidElement;
    return AXError::success;
}

uint64_t statesIn(DBusMessage* reply) {
    dbus_uint32_t* words = nullptr;
    int count = 0;
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_UINT32, &words, &count,
                               DBUS_TYPE_INVALID))
        return 0;
    // The first word holds states 0 to 31, the second 32 to 63: words 0x1 and 0x2 give
    // 0x200000001, so states 0 and 33 are set. Absent words count as 0.
    return (count > 0 ? uint64_t(words[0]) : 0) | (count > 1 ? uint64_t(words[1]) << 32 : 0);
}

bool holds(uint64_t states, AtspiStateType state) {
    // The range check comes first because shifting a 64-bit value by 64 or more is undefined.
    return state < 64 && (states >> state) & 1;
}

} // namespace corvelle::AtspiCalls
