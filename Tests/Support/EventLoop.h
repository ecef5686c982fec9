#pragma once

#include "Support/TaskProbe.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace corvelle::testing {

// Runs the event loop (when there is one) until `condition` holds; false when it still does not
// after `limit`, a bound that only keeps a broken build from hanging.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (!QCoreApplication::instance()) {
        while (!condition()) {
            if (elapsed.hasExpired(limit.count()))
                return false;
            QThread::msleep(10);
        }
        return true;
    }
    QTimer tick; // wakes the loop now and then, so the condition is seen even without events
    tick.start(20);
    while (!condition()) {
        if (elapsed.hasExpired(limit.count()))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What a coroutine ended with (a value of std::monostate for a coroutine without a result).
template <typename T> struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;

    template <typename E> std::optional<E> errorAs() const { return exceptionAs<E>(error); }
};

namespace detail {
template <typename T> QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Starts watching a running coroutine.
template <typename T> std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    detail::collect(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the coroutine ends, and gives what it ended with.
template <typename T> Outcome<T> finish(QCoro::Task<T> task) {
    auto outcome = watch(std::move(task));
    waitUntil([&] { return outcome->done; });
    return *outcome;
}

} // namespace corvelle::testing
