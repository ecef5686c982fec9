#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

namespace corvelle {

// The shared stores publish a property as a getter, a setter and a change signal. The signal is
// emitted at every assignment (also of an equal value) before the new value is stored: it carries
// the new value while the getter still answers the old one. subscribe() turns that into a stream
// of values that starts with the current one.
//
// Every store follows one order for an assignment: the store's willChange, then the property's
// signal with the new value, then the value is stored, then whatever the store does with it
// (writing it to the defaults, telling an updater).
//
// An observer must not assign the property whose notification it is handling: the getter still
// answers the old value, and the outer assignment would store its older value over the newer one
// after observers saw the newer. Doing so fails an assertion where assertions are on (the test
// build among them). Without assertions it is logged and the nested assignment is made after the
// running one, so the last value observers see is the stored one. A store that must act on a
// choice made inside its own notification defers that work itself (see AgentReviewStore).
namespace published {

// Test only: whether a nested assignment fails the assertion (the default) or takes the
// logged path that builds without assertions take.
inline bool& nestedAssignmentAsserts() {
    static thread_local bool asserts = true;
    return asserts;
}

// The notifications running on this thread, innermost last, each with the assignments that were
// made to its property from inside it.
class Notification {
public:
    explicit Notification(const void* field) : field_(field) { stack().push_back(this); }
    ~Notification() { stack().pop_back(); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    // The running notification of that property, if any.
    static Notification* of(const void* field) {
        for (auto it = stack().rbegin(); it != stack().rend(); ++it)
            if ((*it)->field_ == field)
                return *it;
        return nullptr;
    }

    void defer(std::function<void()> assignment) { deferred_.push_back(std::move(assignment)); }
    std::vector<std::function<void()>> takeDeferred() { return std::exchange(deferred_, {}); }

private:
    static std::vector<Notification*>& stack() {
        static thread_local std::vector<Notification*> running;
        return running;
    }

    const void* field_;
    std::vector<std::function<void()>> deferred_;
};

void reportNestedAssignment(const char* store);

} // namespace published

// One assignment of a published property: willChange and the property's signal with the new
// value, the value stored, then `after` (persisting it, for one).
template <class Store, class T, class... Args, class After = void (*)()>
void publish(
    Store* store, T& field, const T& value, void (Store::*signal)(Args...), After after = [] {}) {
    if (auto* running = published::Notification::of(&field)) {
        published::reportNestedAssignment(Store::staticMetaObject.className());
        running->defer(
            [store, &field, value, signal, after] { publish(store, field, value, signal, after); });
        return;
    }
    std::vector<std::function<void()>> nested;
    {
        published::Notification notification(&field);
        emit store->willChange();
        emit(store->*signal)(value);
        nested = notification.takeDeferred();
    }
    field = value;
    after();
    for (auto& assignment : nested)
        assignment();
}

template <class Store, class Getter, class Signal, class Fn>
QMetaObject::Connection subscribe(Store* store, Getter getter, Signal signal, const QObject* context, Fn fn) {
    std::invoke(fn, std::invoke(getter, store));
    return QObject::connect(store, signal, context, std::move(fn));
}

} // namespace corvelle
