/*
 * Checks how the times of typed changes become a pause length, and how recorded request starts
 * hold back later requests. TypingRhythm keeps the gaps between typed changes and derives the
 * pause from their median; RequestLimiter answers how many seconds a request still has to wait, or
 * nullopt when it may go. Both are handed their times as arguments, so the tests step through
 * fixed offsets from one time point and never sleep.
 */
#include "CorvelleEngine/Engine/RequestLimiter.h"
#include "CorvelleEngine/Engine/TypingRhythm.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

const TypingRhythm::Bounds engineBounds{0.8, 3.0};
// Well past the clock's zero point, so that t0 - 1s below is still an ordinary positive time.
const Clock::TimePoint t0 = Clock::TimePoint{} + 1000s;

TEST(TypingRhythmTest, OnlyATypedChangeAfterATypedChangeGivesAGap) {
    TypingRhythm rhythm({}, engineBounds);
    rhythm.textChanged(t0, true);
    EXPECT_TRUE(rhythm.samples().isEmpty());
    EXPECT_EQ(rhythm.lastChange(), t0);
    rhythm.textChanged(t0 + 300ms, true);
    EXPECT_EQ(rhythm.samples(), QList<double>{0.3});

    // An untyped change clears the last change, so the typed one at 900 ms has nothing to be
    // measured from and just starts anew.
    rhythm.textChanged(t0 + 600ms, false);
    EXPECT_EQ(rhythm.lastChange(), std::nullopt);
    rhythm.textChanged(t0 + 900ms, true);
    EXPECT_EQ(rhythm.samples(), QList<double>{0.3}) << "no gap across a change that was not typed";
}

TEST(TypingRhythmTest, GapsOutsideTheAcceptedRangeMoveTheLastChangeOnly) {
    TypingRhythm rhythm({}, engineBounds);
    rhythm.textChanged(t0, true);
    // Each change is measured from the one before it: the gaps are 0 s, -1 s and 3.001 s, all
    // refused.
    for (auto at : {t0, t0 - 1s, t0 + 2001ms}) {
        rhythm.textChanged(at, true);
        EXPECT_EQ(rhythm.lastChange(), at);
    }
    EXPECT_TRUE(rhythm.samples().isEmpty());
    rhythm.textChanged(t0 + 4001ms, true); // exactly 2 s
    EXPECT_EQ(rhythm.samples(), QList<double>{2.0});
}

// The pause is six times the median gap, held within the bounds: 0.25 s gives 1.5 s, while 0.1 s
// gives 0.6 s, raised to 0.8. Below eight samples it is 1.2 s whatever the gaps. In the last case
// the middle two of the sorted gaps are 0.3 and 0.4, so 6 * 0.35 = 2.1.
TEST(TypingRhythmTest, PauseFromTheMedianWithinBounds) {
    struct Case {
        const char* name;
        QList<double> samples;
        double pause;
    };
    const Case cases[] = {
        {"none", {}, 1.2},
        {"seven fast", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.2},
        {"eight fast: lower bound", QList<double>(8, 0.1), 0.8},
        {"eight slow: upper bound", QList<double>(8, 1.0), 3.0},
        {"median of a quarter second", QList<double>(9, 0.25), 1.5},
        {"even count: mean of the middle two", {0.5, 0.2, 0.4, 0.3, 0.2, 0.5, 0.3, 0.4}, 2.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(TypingRhythm(c.samples, engineBounds).pause(), c.pause, 1e-9);
    }
}

TEST(TypingRhythmTest, PersistedGapsAreFilteredAndCapped) {
    EXPECT_EQ(TypingRhythm({0, -1, 0.5, 2.5, 2.0}, engineBounds).samples(), (QList<double>{0.5, 2.0}));
    QList<double> many;
    for (int i = 1; i <= 40; ++i)
        many << i / 100.0;
    const TypingRhythm rhythm(many, engineBounds);
    // The newest 32 gaps stay, 0.09 to 0.40.
    EXPECT_EQ(rhythm.samples(), many.mid(8));

    TypingRhythm growing(many.mid(8), engineBounds);
    growing.textChanged(t0, true);
    growing.textChanged(t0 + 1s, true);
    // The list was full, so taking in 1.0 pushes out the oldest gap, 0.09.
    EXPECT_EQ(growing.samples().size(), 32);
    EXPECT_EQ(growing.samples().last(), 1.0);
    EXPECT_EQ(growing.samples().first(), 0.10);
}

TEST(RequestLimiterTest, SpacingHoldsAutomaticRequestsOnly) {
    RequestLimiter limiter;
    EXPECT_EQ(limiter.wait(false, t0), std::nullopt);
    EXPECT_EQ(limiter.wait(true, t0), std::nullopt);
    limiter.recordStart(t0);
    const auto wait = limiter.wait(false, t0 + 1500ms);
    ASSERT_TRUE(wait);
    EXPECT_NEAR(*wait, 0.5, 1e-9);
    EXPECT_EQ(limiter.wait(true, t0 + 1500ms), std::nullopt);
    EXPECT_EQ(limiter.wait(false, t0 + 2s), std::nullopt);
    EXPECT_EQ(limiter.starts.size(), 1) << "asking records nothing";
}

TEST(RequestLimiterTest, TheCapHoldsBothKindsUntilTheOldestStartIsAMinuteOld) {
    RequestLimiter limiter;
    for (int i = 0; i < 20; ++i)
        limiter.recordStart(t0 + i * 2s);
    // The newest start, at 38 s, is 12 s old here, so spacing plays no part: the wait is what the
    // start at t0 lacks to 60 s.
    const auto now = t0 + 50s;
    for (bool manual : {false, true}) {
        const auto wait = limiter.wait(manual, now);
        ASSERT_TRUE(wait);
        EXPECT_NEAR(*wait, 10.0, 1e-9);
    }
    // Exactly 60 s old no longer counts; the newest start is then 60 - 38 = 22 s old.
    EXPECT_EQ(limiter.wait(true, t0 + 60s), std::nullopt);
    // Asking drops starts that have aged out, here the one at t0.
    EXPECT_EQ(limiter.starts.size(), 19);
    EXPECT_EQ(limiter.wait(false, t0 + 60s), std::nullopt);
}

} // namespace
} // namespace corvelle
