#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvelle {

// Cooperative cancellation for coroutines on the main thread. Copies share one state:
// whoever holds a copy may cancel, and the coroutine checks isCancelled() after every
// co_await. Not thread-safe; hand cancellation to the main thread first.
class CancellationToken {
public:
    using CallbackId = std::uint64_t;

    CancellationToken() : state_(std::make_shared<State>()) {}

    // Marks the token cancelled and runs the registered callbacks once, in registration order.
    void cancel() const;
    bool isCancelled() const { return state_->cancelled; }

    // Runs fn when the token is cancelled (at once when it already is, and then returns 0).
    CallbackId onCancel(std::function<void()> fn) const;
    void removeCallback(CallbackId id) const;

    bool operator==(const CancellationToken& other) const { return state_ == other.state_; }

private:
    struct State {
        bool cancelled = false;
        CallbackId nextId = 1;
        std::vector<std::pair<CallbackId, std::function<void()>>> callbacks;
    };
    std::shared_ptr<State> state_;
};

// Lifetime guard for objects that are not QObjects (QObjects use QPointer): the owner keeps a
// Lifetime member; a coroutine takes a Watch before it suspends and, after every co_await,
// touches the owner only while the watch is alive.
class Lifetime {
public:
    class Watch {
    public:
        bool isAlive() const { return !ref_.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> ref) : ref_(std::move(ref)) {}
        std::weak_ptr<const char> ref_;
    };

    Lifetime() : alive_(std::make_shared<const char>('\0')) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(alive_); }

private:
    std::shared_ptr<const char> alive_;
};

} // namespace corvelle
