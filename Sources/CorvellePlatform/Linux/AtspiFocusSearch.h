#pragma once

#include "CorvellePlatform/Linux/AtspiCalls.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvelle {

// Finds the focused element of an application that never said which one it is (the focus was
// set before anyone listened, or its toolkit sends no focus event for it), or that left another
// element marked focused beside its field. Main thread only.
namespace AtspiFocusSearch {

// A walk through an application's tree, level by level, continued by the next search where the
// last one ran out of its read's time, so that a large tree on a busy machine is searched to its
// end over a few reads.
struct Walk {
    struct Node {
        std::string busName;
        std::string path;
        // The child indices and paths from the application down to it.
        std::vector<std::pair<int, std::string>> route;
        // Whether the container it lies in carries the showing state (windows do not count).
        bool insideShowing = false;
    };
    // What is left to ask of the current level, and the level below found so far, in document order.
    std::vector<Node> level;
    std::vector<Node> next;
    int visited = 0;
    // The first focused element met that holds no editable text, with its states and window.
    AccessibleRef fallback;
    uint64_t fallbackStates = 0;
    AccessibleRef fallbackWindow;
};

bool holdsText(AtspiAccessible* accessible, uint64_t states);

// The focused element below the application, an editable text before any other focused element
// (toolkits leave a panel marked focused beside the paragraph that has the focus): through its
// Collection interface where it has one, else by a walk of its tree one level at a time, bounded
// in elements and, for each call, by `outOfTime` (asked before each batch but the first, so that
// every call gets on), into its active window where one is active. Each element of a level is
// asked its states and its children at once, a batch of the level's questions sent before the
// first answer is awaited: a deep tree costs a few round trips a level, not a few for each
// element, which is what a busy machine charges for. The walk leaves out what is hidden:
// containers that are not visible, and those without the showing state below a container that
// has it (some toolkits, GTK 4 among them, mark only their windows as showing). noValue when
// there is none, or when the walk ran out of time (`walk` then holds where the next call goes
// on); cannotComplete when the application did not answer in time (the next call asks again).
// `statesOf` answers an element's states (the caller keeps what it asked); `learnt` is told the
// states and the window (the application's child it lies in) of what the walk found, as the
// application answered them during the walk.
using StatesOf = std::function<GObjectRef<AtspiStateSet>(AtspiAccessible*)>;
using Learnt = std::function<void(AtspiAccessible* element, uint64_t states, AtspiAccessible* window)>;
AXError find(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const StatesOf& statesOf,
             const Learnt& learnt, const std::function<bool()>& outOfTime, int timeoutMs);

} // namespace AtspiFocusSearch

} // namespace corvelle
