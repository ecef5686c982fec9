#include "CorvellePlatform/Linux/AtspiCalls.h"

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

namespace corvelle::AtspiCalls {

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
    if (!error)
        return AXError::success;
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    g_error_free(error);
    return classifyMessage(message);
}

QString takeString(gchar* text) {
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

bool AwakeWait::worthTrying() {
    if (misses_ < missesBeforePause)
        return true;
    return ++skipped_ % callsBetweenTries == 0;
}

void AwakeWait::replied(bool caughtAwake) {
    misses_ = caughtAwake ? 0 : misses_ + 1;
    skipped_ = 0;
}

namespace {
// Whether something arrives on the socket within `limit`. Only looks: reading stays with libdbus,
// so nothing is taken out of order. Yields to whatever else waits for this processor (the bus
// daemon, the application), which may be what the reply waits for.
bool arrivesWithin(int fd, std::chrono::microseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    pollfd socket{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&socket, 1, 0);
        if (ready != 0)
            return ready > 0;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        sched_yield();
    }
}
} // namespace

DBusMessage* sendAndWait(DBusConnection* bus, DBusMessage* call, int timeoutMs, AwakeWait* awake) {
    DBusPendingCall* pending = nullptr;
    if (!dbus_connection_send_with_reply(bus, call, &pending, timeoutMs) || !pending)
        return nullptr;
    int fd = -1;
    if (awake && !dbus_pending_call_get_completed(pending) && dbus_connection_get_socket(bus, &fd) &&
        fd >= 0 && awake->worthTrying()) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const bool arrived = arrivesWithin(fd, AwakeWait::limit);
        getrusage(RUSAGE_THREAD, &after);
        // Given up for the processor meanwhile, the thread was switched out all the same.
        awake->replied(arrived && after.ru_nivcsw == before.ru_nivcsw);
    }
    // Blocks without dispatching: whatever else arrives meanwhile waits in the queue. A time-out or
    // a lost connection comes back as an error reply.
    dbus_pending_call_block(pending);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    return reply;
}

AXError askStates(AtspiAccessible* accessible, int timeoutMs, uint64_t* states, AwakeWait* awake) {
    DBusConnection* bus = atspi_get_a11y_bus();
    const std::string busName = busNameOf(accessible), path = pathOf(accessible);
    if (!bus || busName.empty() || path.empty())
        return AXError::invalidElement;
    DBusMessage* call =
        dbus_message_new_method_call(busName.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetState");
    if (!call)
        return AXError::failure;
    DBusMessage* reply = sendAndWait(bus, call, timeoutMs, awake);
    dbus_message_unref(call);
    if (!reply)
        return dbus_connection_get_is_connected(bus) ? AXError::failure : AXError::invalidElement;
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR) {
        if (states)
            *states = statesIn(reply);
        dbus_message_unref(reply);
        return AXError::success;
    }
    const AXError failed = classifyReplyError(dbus_message_get_error_name(reply));
    dbus_message_unref(reply);
    // Any other error is an answer: the application is there.
    if (failed == AXError::success && states)
        *states = 0;
    return failed;
}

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
    return (count > 0 ? uint64_t(words[0]) : 0) | (count > 1 ? uint64_t(words[1]) << 32 : 0);
}

bool holds(uint64_t states, AtspiStateType state) {
    return state < 64 && (states >> state) & 1;
}

} // namespace corvelle::AtspiCalls
