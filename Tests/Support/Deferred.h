#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvelle::testing {

// One answer that a test settles later, at the moment it chooses. A coroutine that
// co_awaits it is resumed right inside resolve() or fail(), so tests need no event loop.
template <typename T> class Deferred {
public:
    Deferred() : state_(std::make_shared<State>()) {}

    void resolve(T value) {
        settle();
        state_->value = std::move(value);
        wake();
    }
    template <typename E> void fail(E error) {
        settle();
        state_->error = std::make_exception_ptr(std::move(error));
        wake();
    }
    bool isSettled() const { return state_->settled; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->settled; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
            T await_resume() {
                if (state->error)
                    std::rethrow_exception(state->error);
                return std::move(*state->value);
            }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void settle() {
        if (state_->settled)
            throw std::logic_error("answer already given");
        state_->settled = true;
    }
    void wake() {
        if (auto waiter = std::exchange(state_->waiter, {}))
            waiter.resume();
    }

    std::shared_ptr<State> state_;
};

} // namespace corvelle::testing
