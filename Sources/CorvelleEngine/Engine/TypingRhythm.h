#pragma once

#include "CorvellePlatform/Clock.h"

#include <QList>
#include <optional>

namespace corvelle {

// Learns how fast the user types from the gaps between typed changes and turns the median gap
// into the pause after which an automatic review starts. The samples persist through the
// settings; the time of the last change does not.
class TypingRhythm {
public:
    // A gap longer than this is a pause, not typing.
    static constexpr double longestGap = 2.0;
    static constexpr qsizetype samplesKept = 32;
    static constexpr qsizetype samplesNeeded = 8;
    static constexpr double pauseBeforeSamples = 1.2;
    static constexpr double pauseFactor = 6.0;

    struct Bounds {
        double lower = 0.8;
        double upper = 3.0;
        bool operator==(const Bounds&) const = default;
    };

    // Keeps the persisted gaps within (0, longestGap], then the last samplesKept of them.
    TypingRhythm(const QList<double>& samples, Bounds bounds);

    // A change of the focused text at `at`. Only a typed change that follows a typed change adds
    // a gap; any change that was not typed restarts the measurement.
    void textChanged(Clock::TimePoint at, bool typed);

    // Seconds: pauseBeforeSamples until samplesNeeded gaps are known, else pauseFactor times the
    // median gap, within the bounds.
    double pause() const;

    const QList<double>& samples() const { return samples_; }
    const std::optional<Clock::TimePoint>& lastChange() const { return lastChange_; }
    const Bounds& bounds() const { return bounds_; }

    bool operator==(const TypingRhythm&) const = default;

private:
    std::optional<double> median() const;

    Bounds bounds_;
    QList<double> samples_;
    std::optional<Clock::TimePoint> lastChange_;
};

} // namespace corvelle
