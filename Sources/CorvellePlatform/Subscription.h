#pragma once

#include <functional>
#include <utility>

namespace corvelle {

// Keeps an observation alive: destroying it (or cancel()) ends the observation once. Move-only,
// so exactly one owner decides when it stops.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> stop) : stop_(std::move(stop)) {}
    Subscription(Subscription&& other) noexcept : stop_(std::exchange(other.stop_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            stop_ = std::exchange(other.stop_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto stop = std::exchange(stop_, nullptr))
            stop();
    }
    bool isActive() const { return bool(stop_); }

private:
    std::function<void()> stop_;
};

} // namespace corvelle
