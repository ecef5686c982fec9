#pragma once

#include "CorvellePlatform/Linux/AtspiCalls.h"

#include <functional>
#include <vector>

namespace corvelle {

// Finds the focused element of an application that never said which one it is (the focus was
// set before anyone listened, or its toolkit sends no focus event for it), or that left another
// element marked focused beside its field. Main thread only.
namespace AtspiFocusSearch {

// A walk through an application's tree, continued by the next search where the last one ran out
// of time, so that a large tree on a busy machine is searched to its end over a few reads.
struct Walk {
    struct Node {
        AccessibleRef accessible;
        int depth = 0;
        // Whether the container it lies in carries the showing state (windows do not count).
        bool insideShowing = false;
    };
    std::vector<Node> stack;
    int visited = 0;
    // The first focused element met that holds no editable text.
    AccessibleRef fallback;
};

// Whether the states say the element is a field the user types into (editable), and it has text.
bool holdsText(AtspiAccessible* accessible, uint64_t states);

// The focused element below the application, an editable text before any other focused element
// (toolkits leave a panel marked focused beside the paragraph that has the focus): through its
// Collection interface where it has one, else by a walk of its tree in document order, bounded in
// elements and, for each call, in time, into its active window where one is active. The walk
// leaves out what is hidden: containers that are not visible, and those without the showing state
// below a container that has it (some toolkits, GTK 4 among them, mark only their windows as
// showing). noValue when there is none, or when the walk ran out of time (`walk` then holds where
// the next call goes on); cannotComplete when the application stopped answering.
// `statesOf` answers an element's states (the caller keeps what it asked).
using StatesOf = std::function<GObjectRef<AtspiStateSet>(AtspiAccessible*)>;
AXError find(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const StatesOf& statesOf);

} // namespace AtspiFocusSearch

} // namespace corvelle
