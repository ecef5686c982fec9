#include "CorvellePlatform/Linux/AtspiFocusSearch.h"

#include <QElapsedTimer>
#include <vector>

namespace corvelle::AtspiFocusSearch {

namespace {

using StatesRef = GObjectRef<AtspiStateSet>;

// Bounds of the walk: a few hundred elements or a third of a second.
constexpr int maximumVisits = 400;
constexpr qint64 maximumMilliseconds = 300;
constexpr int maximumChildren = 200;

bool holds(const StatesRef& states, AtspiStateType state) {
    return states && atspi_state_set_contains(states.get(), state);
}

AXError byCollection(AtspiCollection* collection, AccessibleRef& found) {
    auto states = StatesRef::adopt(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    auto rule = GObjectRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(collection, rule.get(),
                                                   ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    const AXError failed = AtspiCalls::classify(error);
    if (matches) {
        for (guint i = 0; i < matches->len; ++i) {
            AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
            if (!found && match && failed == AXError::success)
                found = AccessibleRef::retain(match);
            if (match)
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
    }
    if (failed == AXError::cannotComplete)
        return failed;
    return found ? AXError::success : AXError::noValue;
}

struct Node {
    AccessibleRef accessible;
    int depth = 0;
    // Whether the container it lies in carries the showing state (windows do not count).
    bool insideShowing = false;
};

AXError byWalk(const AccessibleRef& application, AccessibleRef& found) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<Node> stack{{application, 0, false}};
    int visited = 0;
    while (!stack.empty() && visited < maximumVisits && elapsed.elapsed() < maximumMilliseconds) {
        Node node = std::move(stack.back());
        stack.pop_back();
        ++visited;
        GError* error = nullptr;
        auto states = StatesRef::adopt(atspi_accessible_get_state_set(node.accessible.get()));
        const bool showing = holds(states, ATSPI_STATE_SHOWING);
        if (node.depth > 0 && holds(states, ATSPI_STATE_FOCUSED)) {
            found = node.accessible;
            return AXError::success;
        }
        if (node.depth >= 2 && (!holds(states, ATSPI_STATE_VISIBLE) || (node.insideShowing && !showing)))
            continue;
        const int count = atspi_accessible_get_child_count(node.accessible.get(), &error);
        if (const AXError failed = AtspiCalls::classify(error); failed == AXError::cannotComplete)
            return failed;
        std::vector<Node> children;
        for (int i = 0; i < std::min(count, maximumChildren); ++i) {
            auto child =
                AccessibleRef::adopt(atspi_accessible_get_child_at_index(node.accessible.get(), i, nullptr));
            if (child)
                children.push_back({std::move(child), node.depth + 1, node.depth >= 2 && showing});
        }
        // Of an application's windows, the active one holds the focus.
        if (node.depth == 0) {
            std::vector<Node> active;
            for (const Node& window : children)
                if (holds(StatesRef::adopt(atspi_accessible_get_state_set(window.accessible.get())),
                          ATSPI_STATE_ACTIVE))
                    active.push_back(window);
            if (!active.empty())
                children = std::move(active);
        }
        // Pushed last to first: the first child is walked first.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(std::move(*child));
    }
    return AXError::noValue;
}

} // namespace

AXError find(const AccessibleRef& application, AccessibleRef& found) {
    found = AccessibleRef();
    if (auto collection =
            GObjectRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(application.get())))
        return byCollection(collection.get(), found);
    return byWalk(application, found);
}

} // namespace corvelle::AtspiFocusSearch
