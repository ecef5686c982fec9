#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/GObjectRef.h"

#include <QString>
#include <atspi/atspi.h>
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

// Whether the application behind the accessible answers a question about it (its role) over the
// accessibility bus within `timeoutMs`: cannotComplete when it does not, invalidElement when the
// object or application is gone. libatspi's own calls over an application's direct connection
// may wait up to twice its time-out, and answer roles and states from its cache without asking.
AXError ping(AtspiAccessible* accessible, int timeoutMs);

} // namespace AtspiCalls

} // namespace corvelle
