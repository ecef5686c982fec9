#pragma once

#include "CorvellePlatform/Linux/AtspiCalls.h"

namespace corvelle {

// Finds the focused element of an application that never said which one it is (the focus was
// set before anyone listened, or its toolkit sends no focus event for it). Main thread only.
namespace AtspiFocusSearch {

// The first focused element below the application: through its Collection interface where it
// has one, else by a walk of its tree in document order, bounded in elements and time, into its
// active window where one is active. The walk leaves out what is hidden: containers that are not
// visible, and those without the showing state below a container that has it (some toolkits,
// GTK 4 among them, mark only their windows as showing). noValue when there is none;
// cannotComplete when the application stopped answering.
AXError find(const AccessibleRef& application, AccessibleRef& found);

} // namespace AtspiFocusSearch

} // namespace corvelle
