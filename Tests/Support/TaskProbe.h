#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>

namespace corvelle::testing {

// The failure as an E, when it is one.
template <typename E> std::optional<E> exceptionAs(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Watches a running coroutine: whether it has finished and what it threw, so a test can
// check an operation whose answers it gives step by step.
struct TaskProbe {
    bool finished = false;
    std::exception_ptr error;

    template <typename E> std::optional<E> errorAs() const { return exceptionAs<E>(error); }
};

namespace detail {
inline QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<TaskProbe> probe) {
    try {
        co_await task;
    } catch (...) {
        probe->error = std::current_exception();
    }
    probe->finished = true;
}
} // namespace detail

inline std::shared_ptr<TaskProbe> probe(QCoro::Task<> task) {
    auto result = std::make_shared<TaskProbe>();
    detail::watch(std::move(task), result);
    return result;
}

} // namespace corvelle::testing
