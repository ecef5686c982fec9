#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace corvelle {

// The shared stores publish a property as a getter, a setter and a change signal. The signal is
// emitted at every assignment (also of an equal value) before the new value is stored: it carries
// the new value while the getter still answers the old one. subscribe() turns that into a stream
// of values that starts with the current one.
// One assignment of a published property: the store's willChange and the property's signal with
// the new value, then the value is stored.
template <class Store, class T, class... Args>
void publish(Store* store, T& field, const T& value, void (Store::*signal)(Args...)) {
    emit store->willChange();
    emit(store->*signal)(value);
    field = value;
}

template <class Store, class Getter, class Signal, class Fn>
QMetaObject::Connection subscribe(Store* store, Getter getter, Signal signal, const QObject* context, Fn fn) {
    std::invoke(fn, std::invoke(getter, store));
    return QObject::connect(store, signal, context, std::move(fn));
}

} // namespace corvelle
