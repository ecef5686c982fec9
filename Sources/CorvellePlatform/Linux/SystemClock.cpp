/*
 * Runs any number of timers on one timerfd, which is armed for the earliest deadline in the queue.
 * When it expires, the notifier has the due callbacks run on the event loop, and the descriptor is
 * then armed for what remains.
 */
#include "CorvellePlatform/Linux/SystemClock.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

namespace corvelle {

SystemClock::SystemClock(clockid_t clockId, QObject* parent) : QObject(parent), clockId_(clockId) {
    timerFd_ = timerfd_create(clockId_, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0)
        throw std::runtime_error("timerfd_create failed");
    notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // The count is not needed, since runDue() goes by the clock; the read takes the expiry off
        // the descriptor.
        [[maybe_unused]] auto ignored = ::read(timerFd_, &expirations, sizeof expirations);
        runDue();
    });
}

SystemClock::~SystemClock() {
    // The notifier goes first, so that it never watches a closed descriptor.
    notifier_.reset();
    ::close(timerFd_);
}

Clock::TimePoint SystemClock::now() const {
    timespec ts{};
    clock_gettime(clockId_, &ts);
    return TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

TimerHandle SystemClock::after(Duration delay, std::function<void()> fn) {
    auto handle = queue_.add(now() + std::max(delay, Duration::zero()), std::move(fn));
    // A callback may add timers while runDue() is running; that arms once at its end.
    if (!running_)
        arm();
    return handle;
}

void SystemClock::runDue() {
    running_ = true;
    // The time is read anew for each callback, so a timer that falls due meanwhile runs in the
    // same pass.
    while (queue_.runNext(now())) {
    }
    running_ = false;
    arm();
}

void SystemClock::arm() {
    // Left at zero for an empty queue, which disarms the timer.
    itimerspec spec{};
    if (auto due = queue_.earliest()) {
        // Absolute expiry on the same clock; a time already past fires at once. Zero would disarm.
        const auto ns = std::max<std::int64_t>(due->time_since_epoch().count(), 1);
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

} // namespace corvelle
