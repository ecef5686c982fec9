#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/GObjectRef.h"

#include <QString>
#include <atspi/atspi.h>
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

// Asks the application behind the accessible for the accessible's states over the accessibility
// bus, waiting no longer than `timeoutMs`: cannotComplete when it does not answer, invalidElement
// when the object or application is gone. libatspi's own calls over an application's direct
// connection may wait up to twice its time-out, and libatspi answers states from a cache that an
// application which misses an event (a page left for another) leaves stale. `states` gets the
// bits of AtspiStateType.
AXError askStates(AtspiAccessible* accessible, int timeoutMs, uint64_t* states = nullptr);
bool holds(uint64_t states, AtspiStateType state);
// An error reply's name in the terms of classify(): success for any name that is an answer.
AXError classifyReplyError(const char* name);
// The bits of a GetState reply (0 when it holds none).
uint64_t statesIn(DBusMessage* reply);

} // namespace AtspiCalls

} // namespace corvelle
