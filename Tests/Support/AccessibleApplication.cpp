/*
 * Reads another process's accessibility tree through libatspi with one depth-first walk that takes
 * a visitor. walk() finds the application by its process id under the desktop, goes through its
 * windows and stops as soon as the visitor returns true: the visitor in collect() never does,
 * those of focused() and doAction() do at their match. read() copies an object into a plain
 * AccessibleNode, so no libatspi reference outlives the walk. find() searches a full listing, and
 * waitFor() polls find().
 */
#include "Support/AccessibleApplication.h"

#include "Support/EventLoop.h"

#include <atspi/atspi.h>
#include <functional>

namespace corvelle::testing {

namespace {

// Bounds on a broken tree.
constexpr int maxDepth = 40;
// Counted over all the application's windows together; reaching it ends the whole walk.
constexpr size_t maxNodes = 2000;

// The static's initialiser runs once, on the first call, so the time-outs are in place before any
// object is read.
void ensureInit() {
    static const bool initialised = [] {
        atspi_init();
        // A busy machine answers late; a call cut off at the library's default time-out reads as
        // role "invalid" with no name, so a listing would never settle.
        atspi_set_timeout(15000, 15000);
        return true;
    }();
    (void)initialised;
}

// Takes ownership of a string that libatspi allocated; null, as after a failed call, becomes
// empty.
std::string takeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Errors are dropped (the null last arguments), so an object that vanishes midway gives a node
// with empty or default fields instead of a failure.
AccessibleNode read(AtspiAccessible* object) {
    AccessibleNode node;
    node.role = takeString(atspi_accessible_get_role_name(object, nullptr));
    node.name = takeString(atspi_accessible_get_name(object, nullptr));
    node.description = takeString(atspi_accessible_get_description(object, nullptr));
    if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
        node.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
        node.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
        node.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        node.selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
        node.active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
        g_object_unref(states);
    }
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
        if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            node.x = rect->x;
            node.y = rect->y;
            node.width = rect->width;
            node.height = rect->height;
            g_free(rect);
        }
        g_object_unref(component);
    }
    if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
        const int count = atspi_action_get_n_actions(action, nullptr);
        for (int k = 0; k < count; ++k) {
            // Both lists grow together, so actions[k] and keyBindings[k] describe the same action,
            // and k is the index doAction() passes to libatspi.
            node.actions.push_back(takeString(atspi_action_get_action_name(action, k, nullptr)));
            node.keyBindings.push_back(takeString(atspi_action_get_key_binding(action, k, nullptr)));
        }
        g_object_unref(action);
    }
    return node;
}

// Visits the application's objects in tree order until `visit` returns true; each object is
// unreferenced after its visit. Nothing deeper below its window than `deepest` is visited, nor
// any window `enter` refuses.
void walk(pid_t pid, const std::function<bool(AtspiAccessible*, int window)>& visit, int deepest = maxDepth,
          const std::function<bool(AtspiAccessible*)>& enter = nullptr) {
    ensureInit();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    size_t visited = 0;
    int window = 0;
    // True means stop the whole walk, not just this branch: the visitor is done or a bound was
    // reached.
    std::function<bool(AtspiAccessible*, int)> descend = [&](AtspiAccessible* object, int depth) {
        // The visit comes first, so the object that reaches a bound is still seen: the 2000th is
        // visited and then ends the walk.
        if (visit(object, window) || ++visited >= maxNodes || depth >= maxDepth)
            return true;
        // This limit cuts only the branch, so siblings and later windows still follow. With 0, as
        // windows() passes, each window is visited and its children are never asked for.
        if (depth >= deepest)
            return false;
        const int count = atspi_accessible_get_child_count(object, nullptr);
        for (int k = 0; k < count; ++k) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, k, nullptr);
            // The tree can change between the count and the fetch, so a child that is gone is
            // skipped.
            if (!child)
                continue;
            const bool done = descend(child, depth + 1);
            g_object_unref(child);
            if (done)
                return true;
        }
        return false;
    };
    const int applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (int k = 0; k < applications; ++k) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, k, nullptr);
        if (!application)
            continue;
        const bool ours = pid_t(atspi_accessible_get_process_id(application, nullptr)) == pid;
        bool done = false;
        if (ours) {
            const int windows = atspi_accessible_get_child_count(application, nullptr);
            for (int w = 0; w < windows && !done; ++w) {
                AtspiAccessible* top = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (!top)
                    continue;
                // The visitor gets this number for each object below. It is the position on the
                // bus, so a missing or refused window leaves a gap and does not renumber the later
                // ones; doAction() relies on that.
                window = w;
                if (!enter || enter(top))
                    done = descend(top, 0);
                g_object_unref(top);
            }
        }
        g_object_unref(application);
        // Only the first application with this process id is walked.
        if (ours)
            break;
    }
    g_object_unref(desktop);
}

// Every object the walk visits, each with its window.
std::vector<AccessibleNode> collect(pid_t pid, int deepest,
                                    const std::function<bool(AtspiAccessible*)>& enter) {
    std::vector<AccessibleNode> found;
    walk(
        pid,
        [&](AtspiAccessible* object, int window) {
            found.push_back(read(object));
            found.back().window = window;
            return false;
        },
        deepest, enter);
    return found;
}

} // namespace

std::string AccessibleApplication::listApplications() {
    ensureInit();
    std::string list;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return list;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int k = 0; k < count; ++k) {
        if (AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, k, nullptr)) {
            list += (list.empty() ? "" : ", ") + takeString(atspi_accessible_get_name(application, nullptr)) +
                    " (" + std::to_string(atspi_accessible_get_process_id(application, nullptr)) + ")";
            g_object_unref(application);
        }
    }
    g_object_unref(desktop);
    return list;
}

std::vector<AccessibleNode> AccessibleApplication::nodes() const {
    return collect(pid_, maxDepth, nullptr);
}

std::vector<AccessibleNode>
AccessibleApplication::nodes(const std::function<bool(const AccessibleNode&)>& window) const {
    // A refused window costs one read and its contents are not asked for; an accepted one is read
    // again by collect().
    return collect(pid_, maxDepth, [&](AtspiAccessible* top) { return window(read(top)); });
}

std::vector<AccessibleNode> AccessibleApplication::windows() const {
    return collect(pid_, 0, nullptr);
}

std::optional<AccessibleNode> AccessibleApplication::focused() const {
    std::optional<AccessibleNode> found;
    walk(pid_, [&](AtspiAccessible* object, int window) {
        // Asks for the state set alone; the full read() is kept for the one object that has the
        // focus.
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        const bool focus = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states)
            g_object_unref(states);
        if (focus) {
            found = read(object);
            found->window = window;
        }
        return focus;
    });
    return found;
}

std::optional<AccessibleNode> AccessibleApplication::find(const std::string& role,
                                                          const std::string& name) const {
    // The whole tree is read before the first comparison, so an early match costs as much as a
    // late one. The first in tree order wins.
    for (auto& node : nodes())
        if (node.role == role && node.name == name)
            return node;
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibleApplication::waitFor(const std::string& role, const std::string& name,
                                                             std::chrono::milliseconds limit) const {
    std::optional<AccessibleNode> found;
    waitUntil(
        [&] {
            found = find(role, name);
            return found && found->showing;
        },
        limit);
    // `found` holds the last poll's answer, which can be an object that exists but does not show;
    // that counts as not found.
    return found && found->showing ? found : std::nullopt;
}

bool AccessibleApplication::doAction(const std::string& role, const std::string& name,
                                     const std::string& actionName) const {
    // A negative window matches every window.
    return doAction(role, name, actionName, -1);
}

bool AccessibleApplication::doAction(const std::string& role, const std::string& name,
                                     const std::string& actionName, int window) const {
    bool done = false;
    walk(pid_, [&](AtspiAccessible* object, int inWindow) {
        // False lets the walk go on, so objects of other windows are passed over without the cost
        // of read().
        if (window >= 0 && inWindow != window)
            return false;
        const AccessibleNode node = read(object);
        if (node.role != role || node.name != name)
            return false;
        if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
            // The position in node.actions is libatspi's action index: with "Press" and "Toggle"
            // listed, "Toggle" runs action 1.
            for (size_t k = 0; k < node.actions.size(); ++k)
                if (node.actions[k] == actionName) {
                    done = atspi_action_do_action(action, int(k), nullptr);
                    break;
                }
            g_object_unref(action);
        }
        // The first object with this role and name ends the walk even if it lacks the action;
        // `done` then stays false and no later match is tried.
        return true;
    });
    return done;
}

} // namespace corvelle::testing
