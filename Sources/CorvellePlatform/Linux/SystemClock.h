#pragma once

#include "CorvellePlatform/Clock.h"

#include <QObject>
#include <ctime>
#include <memory>

class QSocketNotifier;

namespace corvelle {

// A kernel clock (CLOCK_MONOTONIC or CLOCK_BOOTTIME) driven by a timerfd of the same clock on the
// Qt event loop. With CLOCK_BOOTTIME a deadline that passed while the computer slept fires
// right after wake-up, which a QTimer (monotonic, stopped during suspend) would not do.
class SystemClock final : public QObject, public Clock {
    Q_OBJECT
public:
    explicit SystemClock(clockid_t clockId, QObject* parent = nullptr);
    ~SystemClock() override;

    TimePoint now() const override;
    TimerHandle after(Duration delay, std::function<void()> fn) override;

private:
    void runDue();
    void arm();

    clockid_t clockId_;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    TimerQueue queue_;
    bool running_ = false;
};

} // namespace corvelle
