#pragma once

#include "CorvellePlatform/Clock.h"

#include <QList>
#include <optional>

namespace corvelle {

// Keeps the engine from calling the rewrite service too often: a least spacing between automatic
// requests and a cap on requests started within any minute. A manual request is held only by the
// cap.
struct RequestLimiter {
    static constexpr std::chrono::seconds window{60};

    double minimumSpacing = 2.0; // seconds
    qsizetype maximumPerMinute = 20;
    // Start times of recent requests, oldest first.
    QList<Clock::TimePoint> starts;

    // Seconds to wait before the request may start, or nothing when it may start now. Forgets
    // starts a window old or older; records nothing.
    std::optional<double> wait(bool manual, Clock::TimePoint now);
    // Records a request the engine sends now.
    void recordStart(Clock::TimePoint now) { starts.append(now); }

    bool operator==(const RequestLimiter&) const = default;
};

} // namespace corvelle
