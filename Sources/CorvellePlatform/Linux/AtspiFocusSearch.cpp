#include "CorvellePlatform/Linux/AtspiFocusSearch.h"

#include <QElapsedTimer>
#include <algorithm>

namespace corvelle::AtspiFocusSearch {

namespace {

using StatesRef = GObjectRef<AtspiStateSet>;
using Node = Walk::Node;

// Bounds of the walk: a few hundred elements in all, a third of a second a call.
constexpr int maximumVisits = 400;
constexpr qint64 maximumMilliseconds = 300;
constexpr int maximumChildren = 200;
// Of the focused elements a Collection answers, so many are looked at for an editable one.
constexpr int maximumMatches = 8;

bool holds(const StatesRef& states, AtspiStateType state) {
    return states && atspi_state_set_contains(states.get(), state);
}

bool holdsText(AtspiAccessible* accessible, const StatesRef& states) {
    return holds(states, ATSPI_STATE_EDITABLE) &&
           GObjectRef<AtspiText>::adopt(atspi_accessible_get_text_iface(accessible));
}

AXError byCollection(AtspiCollection* collection, AccessibleRef& found, const StatesOf& statesOf) {
    auto states = StatesRef::adopt(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    auto rule = GObjectRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(
        collection, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, maximumMatches, TRUE, &error);
    const AXError failed = AtspiCalls::classify(error);
    std::vector<AccessibleRef> focused;
    if (matches) {
        for (guint i = 0; i < matches->len; ++i) {
            AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
            if (match && failed == AXError::success)
                focused.push_back(AccessibleRef::retain(match));
            if (match)
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
    }
    if (failed == AXError::cannotComplete)
        return failed;
    for (const AccessibleRef& candidate : focused) {
        if (focused.size() == 1 || holdsText(candidate.get(), statesOf(candidate.get()))) {
            found = candidate;
            return AXError::success;
        }
    }
    if (focused.empty())
        return AXError::noValue;
    found = focused.front();
    return AXError::success;
}

AXError byWalk(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const StatesOf& statesOf) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (walk.stack.empty() && walk.visited == 0)
        walk.stack.push_back({application, 0, false});
    const auto done = [&](AccessibleRef result) {
        walk = Walk{};
        found = std::move(result);
        return found ? AXError::success : AXError::noValue;
    };
    while (!walk.stack.empty() && walk.visited < maximumVisits) {
        if (elapsed.elapsed() >= maximumMilliseconds)
            return AXError::noValue; // goes on at the next call
        Node node = std::move(walk.stack.back());
        walk.stack.pop_back();
        ++walk.visited;
        GError* error = nullptr;
        const StatesRef states = statesOf(node.accessible.get());
        const bool showing = holds(states, ATSPI_STATE_SHOWING);
        if (node.depth > 0 && holds(states, ATSPI_STATE_FOCUSED)) {
            if (holdsText(node.accessible.get(), states))
                return done(node.accessible);
            if (!walk.fallback)
                walk.fallback = node.accessible;
        }
        if (node.depth >= 2 && (!holds(states, ATSPI_STATE_VISIBLE) || (node.insideShowing && !showing)))
            continue;
        const int count = atspi_accessible_get_child_count(node.accessible.get(), &error);
        if (const AXError failed = AtspiCalls::classify(error); failed == AXError::cannotComplete) {
            walk = Walk{};
            return failed;
        }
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
                if (holds(statesOf(window.accessible.get()), ATSPI_STATE_ACTIVE))
                    active.push_back(window);
            if (!active.empty())
                children = std::move(active);
        }
        // Pushed last to first: the first child is walked first.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            walk.stack.push_back(std::move(*child));
    }
    return done(walk.fallback);
}

} // namespace

bool holdsText(AtspiAccessible* accessible, uint64_t states) {
    return AtspiCalls::holds(states, ATSPI_STATE_EDITABLE) &&
           GObjectRef<AtspiText>::adopt(atspi_accessible_get_text_iface(accessible));
}

AXError find(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const StatesOf& statesOf) {
    found = AccessibleRef();
    if (auto collection =
            GObjectRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(application.get())))
        return byCollection(collection.get(), found, statesOf);
    return byWalk(application, found, walk, statesOf);
}

} // namespace corvelle::AtspiFocusSearch
