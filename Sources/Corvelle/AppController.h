#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace corvelle {

// A long-lived controller the application delegate starts at start-up and stops on the way out.
class AppController {
public:
    virtual ~AppController() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Runs `then` once what start() began is up: at once, unless the controller waits for an
    // answer from outside.
    virtual void whenStarted(std::function<void()> then) { then(); }
};

// Any object with start() (and stop(), where it has one) as an AppController it owns.
template <class T> class ControllerOf final : public AppController {
public:
    explicit ControllerOf(std::unique_ptr<T> controller) : controller_(std::move(controller)) {}
    void start() override { controller_->start(); }
    void stop() override {
        if constexpr (requires(T & t) { t.stop(); })
            controller_->stop();
    }
    T& get() { return *controller_; }

private:
    std::unique_ptr<T> controller_;
};

template <class T, class... Args> std::unique_ptr<AppController> makeController(Args&&... args) {
    return std::make_unique<ControllerOf<T>>(std::make_unique<T>(std::forward<Args>(args)...));
}

} // namespace corvelle
