#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/GObjectRef.h"

#include <QString>
#include <atspi/atspi.h>
#include <chrono>
#include <cstdint>
#include <dbus/dbus.h>
#include <string>

namespace corvelle {

using AccessibleRef = GObjectRef<AtspiAccessible>;

// What every part of the AT-SPI service needs around libatspi's calls.
namespace AtspiCalls {

// The connection an accessible belongs to on the accessibility bus, and its object path: the
// identity of the object, whichever proxy stands for it.
std::string busNameOf(AtspiAccessible* accessible);
std::string pathOf(AtspiAccessible* accessible);
bool sameAccessible(AtspiAccessible* a, AtspiAccessible* b);

// Takes over libatspi's error and tells a time-out (cannotComplete) and an object or
// application that is gone (invalidElement) from any other failure; success without one.
AXError classify(GError* error);
// Takes over a string libatspi handed out.
QString takeString(gchar* text);

// Whether a call waits for its reply awake for a short while before its thread goes to sleep for
// it. An idle application answers within a fraction of a millisecond when the bus daemon and it
// run on other processors: waiting awake then spares the thread one sleep and the wake-up that
// ends it (the focus poll costs its timer's wake-up alone) for the processor time of the wait.
// Where they share the caller's processor or are slow (a busy machine), waiting awake saves
// nothing: the thread is switched out all the same, or sleeps after all. After two such waits in
// a row it is tried again only every 16th call. One per connection's user; not thread-safe.
class AwakeWait {
public:
    static constexpr std::chrono::microseconds limit{1000};
    static constexpr int missesBeforePause = 2;
    static constexpr int callsBetweenTries = 16;

    bool worthTrying();
    // Whether the reply of a call that waited awake came within the limit without the thread
    // leaving its processor.
    void replied(bool caughtAwake);

private:
    int misses_ = 0;
    int skipped_ = 0;
};

// Asks the application behind the accessible for the accessible's states over the accessibility
// bus, waiting no longer than `timeoutMs`: cannotComplete when it does not answer, invalidElement
// when the object or application is gone. libatspi's own calls over an application's direct
// connection may wait up to twice its time-out, and libatspi answers states from a cache that an
// application which misses an event (a page left for another) leaves stale. `states` gets the
// bits of AtspiStateType.
AXError askStates(AtspiAccessible* accessible, int timeoutMs, uint64_t* states = nullptr,
                  AwakeWait* awake = nullptr);
// Sends the call and waits up to `timeoutMs` for its reply without dispatching anything else
// (what else arrives stays queued, in order): awake first when `awake` says it is worth it, then
// asleep. The reply (an error reply for a time-out or a lost connection); none when the call
// could not be sent. The caller unrefs the reply.
DBusMessage* sendAndWait(DBusConnection* bus, DBusMessage* call, int timeoutMs, AwakeWait* awake);

bool holds(uint64_t states, AtspiStateType state);
// An error reply's name in the terms of classify(): success for any name that is an answer.
AXError classifyReplyError(const char* name);
// The bits of a GetState reply (0 when it holds none).
uint64_t statesIn(DBusMessage* reply);

} // namespace AtspiCalls

} // namespace corvelle
