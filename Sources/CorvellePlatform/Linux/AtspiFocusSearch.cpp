#include "CorvellePlatform/Linux/AtspiFocusSearch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace corvelle::AtspiFocusSearch {

namespace {

using StatesRef = GObjectRef<AtspiStateSet>;
using Node = Walk::Node;

// Bounds of the walk: a thousand elements in all; each call ends when its read runs out of time.
constexpr int maximumVisits = 1000;
constexpr int maximumChildren = 200;
constexpr size_t batch = 16;
// Of the focused elements a Collection answers, so many are looked at for an editable one.
constexpr int maximumMatches = 8;

bool holds(const StatesRef& states, AtspiStateType state) {
    return states && atspi_state_set_contains(states.get(), state);
}

bool holds(uint64_t states, AtspiStateType state) {
    return AtspiCalls::holds(states, state);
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

// Questions sent to one element, answered later.
class Asked {
public:
    Asked(const Node& node, const char* member, int timeoutMs) {
        DBusConnection* bus = atspi_get_a11y_bus();
        DBusMessage* call = bus ? dbus_message_new_method_call(node.busName.c_str(), node.path.c_str(),
                                                               "org.a11y.atspi.Accessible", member)
                                : nullptr;
        if (call && !dbus_connection_send_with_reply(bus, call, &pending_, timeoutMs))
            pending_ = nullptr;
        if (call)
            dbus_message_unref(call);
    }
    ~Asked() {
        if (reply_)
            dbus_message_unref(reply_);
        if (pending_) {
            dbus_pending_call_cancel(pending_);
            dbus_pending_call_unref(pending_);
        }
    }
    Asked(const Asked&) = delete;
    Asked& operator=(const Asked&) = delete;

    // Waits for the answer: nullptr with cannotComplete when none came in time, invalidElement when
    // the element or its application is gone; an error reply that is an answer gives nullptr.
    DBusMessage* answer(AXError& failed) {
        failed = AXError::success;
        if (pending_) {
            dbus_pending_call_block(pending_);
            reply_ = dbus_pending_call_steal_reply(pending_);
            dbus_pending_call_unref(pending_);
            pending_ = nullptr;
        }
        if (!reply_) {
            failed = AXError::invalidElement;
            return nullptr;
        }
        if (dbus_message_get_type(reply_) == DBUS_MESSAGE_TYPE_ERROR) {
            failed = AtspiCalls::classifyReplyError(dbus_message_get_error_name(reply_));
            return nullptr;
        }
        return reply_;
    }

private:
    DBusPendingCall* pending_ = nullptr;
    DBusMessage* reply_ = nullptr;
};

// The (bus name, object path) pairs of a GetChildren answer.
std::vector<std::pair<std::string, std::string>> childrenIn(DBusMessage* reply) {
    std::vector<std::pair<std::string, std::string>> children;
    DBusMessageIter iter, array;
    if (!reply || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return children;
    dbus_message_iter_recurse(&iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&array, &entry);
        const char* name = nullptr;
        const char* path = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&entry, &name);
            dbus_message_iter_next(&entry);
        }
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_OBJECT_PATH)
            dbus_message_iter_get_basic(&entry, &path);
        children.emplace_back(name ? name : "", path ? path : "");
        dbus_message_iter_next(&array);
    }
    return children;
}

// libatspi's own objects below the application, each child asked once for however many elements
// found on a walk share their way down.
class Descent {
public:
    explicit Descent(AccessibleRef application) : application_(std::move(application)) {}

    // The element at the end of the node's route (a question a level mostly), with the window it
    // lies in; none when the tree has changed since.
    AccessibleRef element(const Node& node, AccessibleRef& window) {
        AccessibleRef element = application_;
        for (size_t level = 0; level < node.route.size() && element; ++level) {
            element = childWithPath(element, node.route[level].first, node.route[level].second);
            if (level == 0)
                window = element;
        }
        return element;
    }

private:
    AccessibleRef childAt(const AccessibleRef& parent, int index) {
        const auto key = std::pair(AtspiCalls::pathOf(parent.get()), index);
        if (auto known = children_.find(key); known != children_.end())
            return known->second;
        GError* error = nullptr;
        auto child = AccessibleRef::adopt(atspi_accessible_get_child_at_index(parent.get(), index, &error));
        if (AtspiCalls::classify(error) != AXError::success)
            child = AccessibleRef();
        children_[key] = child;
        return child;
    }

    int childCount(const AccessibleRef& parent) {
        const std::string path = AtspiCalls::pathOf(parent.get());
        if (auto known = counts_.find(path); known != counts_.end())
            return known->second;
        return counts_[path] =
                   std::min(atspi_accessible_get_child_count(parent.get(), nullptr), maximumChildren);
    }

    static bool hasPath(const AccessibleRef& element, const std::string& path) {
        return element && AtspiCalls::pathOf(element.get()) == path;
    }

    // The child of `parent` that the walk knows by its index and path: asked by that index, else
    // looked for among the others by its path, else one level further down, for GTK 4 lists a
    // stack's pages' contents among its children where it counts (and gives by index) the pages.
    AccessibleRef childWithPath(const AccessibleRef& parent, int index, const std::string& path) {
        if (auto child = childAt(parent, index); hasPath(child, path))
            return child;
        const int count = childCount(parent);
        for (int at = 0; at < count; ++at)
            if (auto child = childAt(parent, at); hasPath(child, path))
                return child;
        for (int at = 0; at < count; ++at) {
            const AccessibleRef wrapper = childAt(parent, at);
            const int inside = wrapper ? childCount(wrapper) : 0;
            for (int within = 0; within < inside; ++within)
                if (auto child = childAt(wrapper, within); hasPath(child, path))
                    return child;
        }
        return {};
    }

    AccessibleRef application_;
    std::map<std::pair<std::string, int>, AccessibleRef> children_;
    std::map<std::string, int> counts_;
};

struct Answers {
    uint64_t states = 0;
    std::vector<std::pair<std::string, std::string>> children;
};

// States and children of each node of the level, asked in batches: each batch's questions all
// sent before the first answer is awaited.
AXError ask(const std::vector<Node>& level, std::vector<Answers>& answers, int timeoutMs) {
    answers.assign(level.size(), Answers{});
    for (size_t first = 0; first < level.size(); first += batch) {
        std::vector<std::unique_ptr<Asked>> asked;
        const size_t end = std::min(level.size(), first + batch);
        for (size_t i = first; i < end; ++i) {
            // An application answers one question after another: the first has the messaging
            // time-out (an application that does not answer costs no more), and each later one as
            // much again, so that a busy application answering them all in turn is not taken for
            // one that stopped.
            const int timeout = timeoutMs * int(1 + i - first);
            // The application's own states tell nothing here (and were asked before the search).
            asked.push_back(level[i].route.empty() ? nullptr
                                                   : std::make_unique<Asked>(level[i], "GetState", timeout));
            asked.push_back(std::make_unique<Asked>(level[i], "GetChildren", timeout));
        }
        for (size_t i = first; i < end; ++i) {
            AXError failed = AXError::success;
            const auto& statesAsked = asked[2 * (i - first)];
            DBusMessage* states = statesAsked ? statesAsked->answer(failed) : nullptr;
            if (failed == AXError::cannotComplete)
                return failed;
            answers[i].states = AtspiCalls::statesIn(states);
            DBusMessage* children = asked[2 * (i - first) + 1]->answer(failed);
            if (failed == AXError::cannotComplete)
                return failed;
            answers[i].children = childrenIn(children);
        }
    }
    return AXError::success;
}

AXError byWalk(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const Learnt& learnt,
               const std::function<bool()>& outOfTime, int timeoutMs) {
    if (walk.level.empty() && walk.next.empty() && walk.visited == 0)
        walk.level.push_back(
            {AtspiCalls::busNameOf(application.get()), AtspiCalls::pathOf(application.get()), {}, false});
    const auto done = [&](AccessibleRef result, uint64_t states, AccessibleRef window) {
        walk = Walk{};
        found = std::move(result);
        if (found && learnt)
            learnt(found.get(), states, window.get());
        return found ? AXError::success : AXError::noValue;
    };
    std::vector<Answers> answers;
    Descent descent(application);
    bool batchAsked = false;
    while (walk.visited < maximumVisits) {
        if (walk.level.empty()) {
            if (walk.next.empty())
                break;
            walk.level = std::move(walk.next);
            walk.next.clear();
        }
        if (std::exchange(batchAsked, true) && outOfTime())
            return AXError::noValue; // goes on at the next call
        // A batch of the level, in document order.
        const size_t count = std::min({walk.level.size(), batch, size_t(maximumVisits - walk.visited)});
        std::vector<Node> level(std::make_move_iterator(walk.level.begin()),
                                std::make_move_iterator(walk.level.begin() + std::ptrdiff_t(count)));
        walk.level.erase(walk.level.begin(), walk.level.begin() + std::ptrdiff_t(count));
        if (const AXError failed = ask(level, answers, timeoutMs); failed == AXError::cannotComplete) {
            // Asked again when the application is read again: a busy one goes on where it stopped.
            walk.level.insert(walk.level.begin(), std::make_move_iterator(level.begin()),
                              std::make_move_iterator(level.end()));
            return failed;
        }
        walk.visited += int(level.size());
        // Of an application's windows, the active one holds the focus.
        const bool windows = !level.empty() && level.front().route.size() == 1;
        const bool anyActive = windows && std::any_of(answers.begin(), answers.end(), [](const Answers& a) {
                                   return holds(a.states, ATSPI_STATE_ACTIVE);
                               });
        for (size_t i = 0; i < level.size(); ++i) {
            const Node& node = level[i];
            const uint64_t states = answers[i].states;
            const size_t depth = node.route.size();
            const bool showing = holds(states, ATSPI_STATE_SHOWING);
            if (depth > 0 && holds(states, ATSPI_STATE_FOCUSED)) {
                AccessibleRef window;
                AccessibleRef element = descent.element(node, window);
                if (element && AtspiFocusSearch::holdsText(element.get(), states))
                    return done(element, states, window);
                if (element && !walk.fallback) {
                    walk.fallback = element;
                    walk.fallbackStates = states;
                    walk.fallbackWindow = window;
                }
            }
            if (depth >= 2 && (!holds(states, ATSPI_STATE_VISIBLE) || (node.insideShowing && !showing)))
                continue;
            if (windows && anyActive && !holds(states, ATSPI_STATE_ACTIVE))
                continue;
            const auto& children = answers[i].children;
            for (size_t c = 0; c < std::min(children.size(), size_t(maximumChildren)); ++c) {
                const auto& [busName, path] = children[c];
                if (path.empty() || path == ATSPI_DBUS_PATH_NULL)
                    continue;
                Node child{busName.empty() ? node.busName : busName, path, node.route, depth >= 2 && showing};
                child.route.emplace_back(int(c), path);
                walk.next.push_back(std::move(child));
            }
        }
    }
    return done(walk.fallback, walk.fallbackStates, walk.fallbackWindow);
}

} // namespace

bool holdsText(AtspiAccessible* accessible, uint64_t states) {
    return AtspiCalls::holds(states, ATSPI_STATE_EDITABLE) &&
           GObjectRef<AtspiText>::adopt(atspi_accessible_get_text_iface(accessible));
}

AXError find(const AccessibleRef& application, AccessibleRef& found, Walk& walk, const StatesOf& statesOf,
             const Learnt& learnt, const std::function<bool()>& outOfTime, int timeoutMs) {
    found = AccessibleRef();
    if (auto collection =
            GObjectRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(application.get())))
        return byCollection(collection.get(), found, statesOf);
    return byWalk(application, found, walk, learnt, outOfTime, timeoutMs);
}

} // namespace corvelle::AtspiFocusSearch
