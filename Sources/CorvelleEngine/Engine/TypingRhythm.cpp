/*
 * Keeps a sliding window of the newest accepted gaps and derives a wait in seconds from it.
 * Loading and live typing apply the same gap test and trimming, so the median is taken over
 * accepted gaps only. It is recomputed on each request.
 */
#include "CorvelleEngine/Engine/TypingRhythm.h"

#include <algorithm>

namespace corvelle {

namespace {
bool isAcceptedGap(double seconds) {
    // NaN fails both comparisons, so a corrupt persisted sample is dropped too.
    return seconds > 0 && seconds <= TypingRhythm::longestGap;
}
} // namespace

TypingRhythm::TypingRhythm(const QList<double>& samples, Bounds bounds) : bounds_(bounds) {
    for (double sample : samples)
        if (isAcceptedGap(sample))
            samples_.append(sample);
    if (samples_.size() > samplesKept)
        samples_.remove(0, samples_.size() - samplesKept);
}

void TypingRhythm::textChanged(Clock::TimePoint at, bool typed) {
    if (!typed) {
        lastChange_.reset();
        return;
    }
    if (lastChange_) {
        const double gap = std::chrono::duration<double>(at - *lastChange_).count();
        if (isAcceptedGap(gap)) {
            samples_.append(gap);
            if (samples_.size() > samplesKept)
                samples_.remove(0, samples_.size() - samplesKept);
        }
    }
    // Moves on even after a rejected gap, so typing resumed after a long break is measured from
    // its first change.
    lastChange_ = at;
}

std::optional<double> TypingRhythm::median() const {
    if (samples_.isEmpty())
        return std::nullopt;
    QList<double> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1)
        return sorted[middle];
    return (sorted[middle - 1] + sorted[middle]) / 2;
}

double TypingRhythm::pause() const {
    const auto middle = median();
    // With default bounds, a median of 0.1 gives 0.6, raised to 0.8; 0.6 gives 3.6, cut to 3.0.
    const double base =
        samples_.size() < samplesNeeded || !middle ? pauseBeforeSamples : pauseFactor * *middle;
    return std::min(bounds_.upper, std::max(bounds_.lower, base));
}

} // namespace corvelle
