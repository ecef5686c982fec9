/*
 * Plays the onboarding demo timelines on a scripted clock and checks to the millisecond what state
 * each reaches and with which curve it gets there. The fixture installs the platform and notes its
 * start time; most tests then connect a recorder to the timeline's changed signal, call appear(),
 * move the clock to absolute times and query the recorded changes. The recorder must be connected
 * before appear(), because the opening reset is itself a recorded change. All timelines in a test
 * share the platform's one clock, so its pending count shows whether a replaced, left or destroyed
 * run still holds a timer.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using LivePhase = OnboardingDemoPhase;
using AgentPhase = OnboardingAgentPhase;

// The scripted platform with its manual clock, for one test.
class DemoTimelineTest : public ::testing::Test {
protected:
    // The platform is installed before a test creates a timeline, and the start time is read from
    // that same clock, so recorded times count from zero.
    void SetUp() override {
        testing::ensureGuiApp();
        platform.install();
        start = platform.clock().now();
    }
    // The test body's timelines are destroyed before this runs, so they cancel their waits while
    // the platform is still installed. The platform object itself is a member and outlives the
    // reset.
    void TearDown() override { Platform::reset(); }

    // Whole milliseconds since SetUp; a fraction is cut off, not rounded.
    int elapsed() {
        return int(
            std::chrono::duration_cast<std::chrono::milliseconds>(platform.clock().now() - start).count());
    }
    // Takes a time since the start, not a step: at 21000, advanceTo(24000) moves the clock by 3000
    // ms. Targets within a test have to rise, or the step would be negative.
    void advanceTo(int milliseconds) {
        platform.clock().advance(std::chrono::milliseconds(milliseconds - elapsed()));
    }
    // Counts the waits of the whole clock, so a second running timeline in the same test is
    // included.
    std::size_t pendingTimers() { return platform.clock().pendingCount(); }

    ScriptedPlatform platform;
    Clock::TimePoint start;
};

// Every change of a timeline's state, with the time it happened and how it animates.
template <typename Snapshot> struct Recorder {
    // `at` is in milliseconds since the fixture's start. An empty `animation` means the state
    // changed at once, without a curve.
    struct Change {
        int at;
        Snapshot state;
        OnboardingAnimation animation;
    };
    // One entry for each emission of the signal, in time order, even if the state field a test
    // looks at did not change.
    std::vector<Change> changes;

    // The changes at which `key` of the state took a new value.
    template <typename Key> auto transitions(Key key) const {
        // Equal neighbours collapse into one entry, but a value that comes back is listed again,
        // so a looping story shows idle twice. Entry 0 is the value at the first recorded change,
        // usually the reset, which is why tests look for the first real change at index 1. The
        // decltype is not evaluated, so an empty recorder gives an empty list.
        std::vector<std::pair<int, decltype(key(changes.front().state))>> result;
        for (const auto& change : changes)
            if (result.empty() || result.back().second != key(change.state))
                result.emplace_back(change.at, key(change.state));
        return result;
    }
    // The pointer leads into `changes`: a further recorded change or a clear() may leave it
    // dangling, so use it before the clock moves again. Null means that no change matched.
    const Change* firstWhere(const std::function<bool(const Change&)>& predicate) const {
        for (const auto& change : changes)
            if (predicate(change))
                return &change;
        return nullptr;
    }
};

// An empty animation matches no curve. Springs are compared by their parameters and other curves
// by duration, after the kinds agree: easeOut(0.3) equals neither easeOut(0.35) nor
// easeInOut(0.3).
bool sameCurve(const OnboardingAnimation& animation, const Curve& expected) {
    return animation && animation->kind == expected.kind &&
           (expected.kind == Curve::Kind::spring ? animation->spring == expected.spring
                                                 : animation->duration == expected.duration);
}

// ---- Live demo ----

struct LiveState {
    // The watcher fills these by position, so the order here must match the order of the values it
    // passes.
    LivePhase phase;
    QString typed;
    double cursorProgress;
    bool cursorVisible;
    bool cursorPressed;
    int burst;
};

class LiveDemoTimelineTest : public DemoTimelineTest {
protected:
    // The slot runs directly inside the emission, so the clock and the getters are read at the
    // moment of the change, even in the middle of one long advance. It holds references to the
    // timeline and the fixture, and both must outlive the emissions.
    void watch(OnboardingLiveDemoTimeline& timeline) {
        QObject::connect(&timeline, &OnboardingLiveDemoTimeline::changed,
                         [&, this](OnboardingAnimation animation) {
                             recorder.changes.push_back(
                                 {elapsed(),
                                  {timeline.phase(), timeline.typed(), timeline.cursorProgress(),
                                   timeline.cursorVisible(), timeline.cursorPressed(), timeline.burst()},
                                  animation});
                         });
    }
    Recorder<LiveState> recorder;
};

TEST_F(LiveDemoTimelineTest, OnePassThroughEveryPhaseInOrderThenAgain) {
    OnboardingLiveDemoTimeline timeline;
    watch(timeline);
    timeline.appear();
    // One pass lasts 32518 ms, so 40 s ends in the second pass's typing. The phase list is
    // compared whole: stopping much later would add phases to it.
    advanceTo(40000);

    using P = LivePhase;
    // The script ends at 900 + 17328 = 18228 and reading follows 700 ms later, at 18928. The
    // second pass types at 32518 + 900 = 33418.
    const auto phases = recorder.transitions([](const LiveState& s) { return s.phase; });
    // 0.9 s, the script's 17.328 s, then the holds of the story.
    const std::vector<std::pair<int, P>> expected = {
        {0, P::idle},        {900, P::typing},   {18928, P::reading},  {20628, P::ready},
        {21528, P::card},    {23728, P::cursor}, {25118, P::accepted}, {27218, P::sent},
        {28718, P::replied}, {32518, P::idle},   {33418, P::typing},
    };
    EXPECT_EQ(phases, expected);

    // Typing reaches the draft exactly, with the typo typed and taken back on the way.
    const auto* reading = recorder.firstWhere([](const auto& c) { return c.state.phase == P::reading; });
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->state.typed, OnboardingLiveDemoTimeline::draft());
    EXPECT_TRUE(recorder.firstWhere([](const auto& c) { return c.state.typed.endsWith("finanve"); }));
    // Lengths also fall while the typo is taken back, so this list is not sorted. Entry 0 is the
    // empty text of the reset.
    const auto typedLengths = recorder.transitions([](const LiveState& s) { return s.typed.size(); });
    EXPECT_EQ(typedLengths[1], (std::pair<int, qsizetype>{900, 1}));  // "G" at once
    EXPECT_EQ(typedLengths[2], (std::pair<int, qsizetype>{970, 2}));  // "r" 70 ms later
    EXPECT_EQ(typedLengths[3], (std::pair<int, qsizetype>{1005, 3})); // "e" 35 ms later

    // The pointer: shown with the cursor phase, sent along its curve, pressed, released, hidden.
    const auto visible = recorder.transitions([](const LiveState& s) { return s.cursorVisible; });
    // The pointer appears at 23728, is pressed 1250 ms later and released after another 140 ms, at
    // 25118. That release, the accepted phase and the burst share one instant; the pointer hides
    // 500 ms after it.
    EXPECT_EQ(visible[1], (std::pair<int, bool>{23728, true}));
    EXPECT_EQ(visible[2], (std::pair<int, bool>{25618, false}));
    const auto pressed = recorder.transitions([](const LiveState& s) { return s.cursorPressed; });
    EXPECT_EQ(pressed[1], (std::pair<int, bool>{24978, true}));
    EXPECT_EQ(pressed[2], (std::pair<int, bool>{25118, false}));
    const auto bursts = recorder.transitions([](const LiveState& s) { return s.burst; });
    EXPECT_EQ(bursts[1], (std::pair<int, int>{25118, 1}));

    // The curves of the changes.
    auto animationOf = [&](const std::function<bool(const LiveState&)>& when) {
        // The first match is the change that brought the state about, so its curve is the one that
        // counts. The result is empty both when nothing matched and when the change had no curve;
        // the burst check above shows that its change exists, so the empty result expected for it
        // below means a change without animation.
        const auto* change = recorder.firstWhere([&](const auto& c) { return when(c.state); });
        return change ? change->animation : std::nullopt;
    };
    EXPECT_TRUE(sameCurve(recorder.changes.front().animation, Curve::easeOut(0.3)));
    EXPECT_TRUE(
        sameCurve(animationOf([](auto& s) { return s.phase == P::reading; }), Curve::springy(Theme::spring)));
    EXPECT_TRUE(sameCurve(animationOf([](auto& s) { return s.phase == P::card; }),
                          Curve::springy(Spring{0.48, 0.74, 0})));
    EXPECT_TRUE(sameCurve(animationOf([](auto& s) { return s.cursorProgress == 1; }),
                          Curve::springy(Spring{1.0, 0.9, 0})));
    EXPECT_TRUE(
        sameCurve(animationOf([](auto& s) { return s.cursorPressed; }), Curve::springy(Theme::snappy)));
    EXPECT_FALSE(animationOf([](auto& s) { return s.burst == 1; }).has_value());

    // The second pass keeps the generator going: its first waits are 37 and 50 ms.
    std::vector<int> secondPass;
    // The time limit leaves out the first pass and the reset at 32518; the length limit keeps the
    // first three characters. They come at 33418, then 37 ms later at 33455, then 50 ms later at
    // 33505.
    for (const auto& [at, length] : typedLengths)
        if (at >= 33418 && length <= 3)
            secondPass.push_back(at);
    EXPECT_EQ(secondPass, (std::vector<int>{33418, 33455, 33505}));
}

TEST_F(LiveDemoTimelineTest, ReplayWhileTypingRestartsCleanlyWithTheFirstRhythm) {
    OnboardingLiveDemoTimeline timeline;
    watch(timeline);
    timeline.appear();
    advanceTo(21000);
    ASSERT_EQ(timeline.phase(), LivePhase::ready);
    // The pointer has been visible since 23728 and would be pressed at 24978, so the old run still
    // has a wait to cancel here.
    advanceTo(24000); // the pointer is on its way
    ASSERT_TRUE(timeline.cursorVisible());

    // Only what the replay itself emits should be left, so that the last change can be checked for
    // the reset's curve.
    recorder.changes.clear();
    timeline.onReplay();
    EXPECT_EQ(timeline.replay(), 1);
    EXPECT_EQ(timeline.phase(), LivePhase::idle);
    EXPECT_EQ(timeline.typed(), "");
    EXPECT_FALSE(timeline.cursorVisible());
    EXPECT_EQ(timeline.cursorProgress(), 0);
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_TRUE(sameCurve(recorder.changes.back().animation, Curve::easeOut(0.3)));
    EXPECT_EQ(pendingTimers(), 1u); // only the new run's 0.9 s wait

    // One millisecond short of 24000 + 900, to catch a start that comes too early as well as one
    // too late.
    advanceTo(24899);
    EXPECT_EQ(timeline.phase(), LivePhase::idle);
    advanceTo(24900);
    EXPECT_EQ(timeline.phase(), LivePhase::typing);
    EXPECT_EQ(timeline.typed(), "G");
    advanceTo(24969);
    EXPECT_EQ(timeline.typed(), "G");
    // A replay starts the rhythm over, whereas the loop carries it on: here the first wait is 70
    // ms again, not the 37 ms of a second pass.
    advanceTo(24970); // 70 ms: the first pass's rhythm again
    EXPECT_EQ(timeline.typed(), "Gr");
    // The old run never comes back: the story plays once from the replay on.
    advanceTo(24000 + 18928);
    EXPECT_EQ(timeline.phase(), LivePhase::reading);
    // The old run would have raised the burst at 25118, long before this point at 42928, so zero
    // shows that it was cancelled.
    EXPECT_EQ(timeline.burst(), 0);
}

TEST_F(LiveDemoTimelineTest, LeavingTheStepStopsItAndLeavesNoTimer) {
    OnboardingLiveDemoTimeline timeline;
    watch(timeline);
    timeline.appear();
    advanceTo(5000);
    const QString typed = timeline.typed();
    timeline.disappear();
    EXPECT_FALSE(timeline.isRunning());
    EXPECT_EQ(pendingTimers(), 0u);
    // The number of changes is compared as well as the text, since a stray emission could leave
    // the text as it was.
    const auto changes = recorder.changes.size();
    advanceTo(60000);
    EXPECT_EQ(recorder.changes.size(), changes);
    EXPECT_EQ(timeline.typed(), typed); // frozen where it was

    // Coming back starts a new run with the animated reset.
    timeline.appear();
    // The clock has not moved since appear(), so the reset happens inside that call. The first
    // letter then follows 900 ms later, at 60900.
    EXPECT_EQ(timeline.typed(), "");
    advanceTo(60900);
    EXPECT_EQ(timeline.typed(), "G");

    // Destroying a running page cancels its run too.
    {
        // It starts at 60900 and is destroyed at 61000, inside its opening 0.9 s wait. The outer
        // timeline is still running then, so the count is checked only after that one has been
        // stopped too; anything left would belong to the destroyed one.
        OnboardingLiveDemoTimeline other;
        other.appear();
        advanceTo(61000);
    }
    timeline.disappear();
    EXPECT_EQ(pendingTimers(), 0u);
}

TEST_F(LiveDemoTimelineTest, SnapshotFrameAndNoTask) {
    for (int raw = 0; raw <= 8; ++raw) {
        const LivePhase phase = *OnboardingDemoPhases::fromRawValue(raw);
        OnboardingLiveDemoTimeline timeline(phase);
        // Snapshot mode is set before appear(), which then keeps the given phase and starts no
        // run. Replay starts none either.
        timeline.setSnapshotMode(true);
        timeline.appear();
        EXPECT_EQ(timeline.phase(), phase);
        // The full draft shows in every pinned phase, idle included. The pointer shows only in the
        // cursor phase, already at the end of its path.
        EXPECT_EQ(timeline.typed(), OnboardingLiveDemoTimeline::draft());
        const bool cursor = phase == LivePhase::cursor;
        EXPECT_EQ(timeline.cursorVisible(), cursor) << raw;
        EXPECT_EQ(timeline.cursorProgress(), cursor ? 1 : 0) << raw;
        EXPECT_FALSE(timeline.cursorPressed());
        timeline.onReplay();
        EXPECT_FALSE(timeline.isRunning());
        EXPECT_EQ(pendingTimers(), 0u);
    }
    // The values just outside 0 to 8 give no phase, so the dereference in the loop above is valid
    // for its whole range.
    EXPECT_EQ(OnboardingDemoPhases::fromRawValue(9), std::nullopt);
    EXPECT_EQ(OnboardingDemoPhases::fromRawValue(-1), std::nullopt);
}

TEST_F(LiveDemoTimelineTest, ReduceMotionKeepsTheWaitsAndChangesTheCurves) {
    OnboardingLiveDemoTimeline timeline;
    timeline.setReduceMotion(true);
    watch(timeline);
    timeline.appear();
    timeline.setReduceMotion(false); // a run keeps the choice it started with
    // Past the loop's return to idle at 32518 but before typing starts again at 33418. The same
    // times as in the animated run show that only the curves differ.
    advanceTo(32600);
    const auto phases = recorder.transitions([](const LiveState& s) { return s.phase; });
    ASSERT_GE(phases.size(), 10u);
    EXPECT_EQ(phases[2], (std::pair<int, LivePhase>{18928, LivePhase::reading}));
    EXPECT_EQ(phases[9], (std::pair<int, LivePhase>{32518, LivePhase::idle}));
    // Only the press keeps its snappy spring.
    for (const auto& change : recorder.changes) {
        // Everything recorded at the press and the release is skipped by its time, including the
        // other changes that share 25118 with the release.
        if (!change.animation || (change.at == 24978 || change.at == 25118))
            continue;
        EXPECT_NE(change.animation->kind, Curve::Kind::spring) << change.at;
    }
    const auto* travel = recorder.firstWhere([](const auto& c) { return c.state.cursorProgress == 1; });
    ASSERT_TRUE(travel);
    // Replaces the one-second spring that carries the pointer in the animated run.
    EXPECT_TRUE(sameCurve(travel->animation, Curve::easeInOut(0.2)));
}

TEST(OnboardingLiveDemoCaptions, IndexByPhase) {
    // Indexed by raw phase: 0 and 1 show the first caption, 2 to 4 the second, 5 to 8 the third.
    const std::vector<int> expected = {0, 0, 1, 1, 1, 2, 2, 2, 2};
    for (int raw = 0; raw <= 8; ++raw)
        EXPECT_EQ(OnboardingLiveDemoTimeline::captionIndex(*OnboardingDemoPhases::fromRawValue(raw)),
                  expected[std::size_t(raw)]);
}

// ---- Agents demo ----

struct AgentState {
    // The texts are held as counts of characters shown: 71 is the whole prompt and 235 the whole
    // draft.
    AgentPhase phase;
    int promptCount;
    int draftCount;
    int burst;
};

class AgentsTimelineTest : public DemoTimelineTest {
protected:
    void watch(OnboardingAgentsTimeline& timeline) {
        QObject::connect(
            &timeline, &OnboardingAgentsTimeline::changed, [&, this](OnboardingAnimation animation) {
                recorder.changes.push_back(
                    {elapsed(),
                     {timeline.phase(), timeline.promptCount(), timeline.draftCount(), timeline.burst()},
                     animation});
            });
    }
    Recorder<AgentState> recorder;
};

TEST_F(AgentsTimelineTest, NinePhasesInOrderWithTheirHoldsAndTyping) {
    OnboardingAgentsTimeline timeline;
    watch(timeline);
    timeline.appear();
    // The end time matters to the checks that count back from the end of the prompt list. By 21200
    // the second pass has typed exactly three characters, at 21035, 21107 and 21181; a later stop
    // would shift those entries.
    advanceTo(21200);

    using P = AgentPhase;
    // The sums are 700 + 3598 + 500 = 4798 for drafting and 4798 + 2037 + 900 = 7735 for sending.
    const auto phases = recorder.transitions([](const AgentState& s) { return s.phase; });
    // 0.7 s, the prompt's 3.598 s and 0.5 s, the draft's 2.037 s and 0.9 s, then the holds.
    const std::vector<std::pair<int, P>> expected = {
        {0, P::idle},        {700, P::prompting},   {4798, P::drafting},    {7735, P::sending},
        {8735, P::caught},   {10335, P::polishing}, {13535, P::delivering}, {14335, P::delivered},
        {16535, P::replied}, {20335, P::idle},      {21035, P::prompting},
    };
    EXPECT_EQ(phases, expected);

    const auto prompt = recorder.transitions([](const AgentState& s) { return s.promptCount; });
    EXPECT_EQ(prompt[1], (std::pair<int, int>{700, 1})); // the first character at once
    EXPECT_EQ(prompt[2], (std::pair<int, int>{773, 2})); // 73 ms later
    const auto* full = recorder.firstWhere([](const auto& c) { return c.state.phase == P::drafting; });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->state.promptCount, 71);
    const auto draft = recorder.transitions([](const AgentState& s) { return s.draftCount; });
    // The draft grows by words where the prompt grows by characters: 3, then 3 + 6 = 9.
    EXPECT_EQ(draft[1], (std::pair<int, int>{4798, 3})); // "Hi "
    EXPECT_EQ(draft[2], (std::pair<int, int>{4832, 9})); // "team! " 34 ms later
    const auto* sending = recorder.firstWhere([](const auto& c) { return c.state.phase == P::sending; });
    EXPECT_EQ(sending->state.draftCount, 235);
    const auto bursts = recorder.transitions([](const AgentState& s) { return s.burst; });
    EXPECT_EQ(bursts[1], (std::pair<int, int>{13535, 1}));

    // The loop's reset empties the counts; the second pass's prompt starts with 72 ms.
    const auto* reset = recorder.firstWhere([](const auto& c) { return c.at == 20335; });
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->state.promptCount, 0);
    EXPECT_EQ(reset->state.draftCount, 0);
    EXPECT_EQ(prompt[prompt.size() - 3], (std::pair<int, int>{21035, 1}));
    EXPECT_EQ(prompt[prompt.size() - 2], (std::pair<int, int>{21035 + 72, 2}));
    EXPECT_EQ(prompt[prompt.size() - 1], (std::pair<int, int>{21035 + 72 + 74, 3}));

    // Each phase enters with its row's curve.
    auto animationOf = [&](P phase) {
        // Dereferenced without a check, so ask only for phases the run has entered. The first
        // match is the change that entered the phase, not one of the typing changes within it.
        return recorder.firstWhere([&](const auto& c) { return c.state.phase == phase; })->animation;
    };
    EXPECT_TRUE(sameCurve(animationOf(P::idle), Curve::easeOut(0.3)));
    EXPECT_TRUE(sameCurve(animationOf(P::sending), Curve::easeInOut(0.8)));
    EXPECT_TRUE(sameCurve(animationOf(P::caught), Curve::springy(Spring{0.48, 0.74, 0})));
    EXPECT_TRUE(sameCurve(animationOf(P::polishing), Curve::springy(Theme::spring)));
    EXPECT_TRUE(sameCurve(animationOf(P::delivering), Curve::easeInOut(0.8)));
}

TEST_F(AgentsTimelineTest, ReplayWhileDraftingRestartsAndLeavingStops) {
    OnboardingAgentsTimeline timeline;
    watch(timeline);
    timeline.appear();
    // Drafting lasts from 4798 to 7735, so the replay at 5500 interrupts it with both counts above
    // zero. The new run prompts at 5500 + 700 = 6200 and types its second character at 6273.
    advanceTo(5500);
    ASSERT_EQ(timeline.phase(), AgentPhase::drafting);
    timeline.onReplay();
    EXPECT_EQ(timeline.phase(), AgentPhase::idle);
    EXPECT_EQ(timeline.promptCount(), 0);
    EXPECT_EQ(timeline.draftCount(), 0);
    EXPECT_TRUE(sameCurve(recorder.changes.back().animation, Curve::easeOut(0.3)));
    EXPECT_EQ(pendingTimers(), 1u);
    advanceTo(6199);
    EXPECT_EQ(timeline.phase(), AgentPhase::idle);
    advanceTo(6200);
    EXPECT_EQ(timeline.phase(), AgentPhase::prompting);
    advanceTo(6272);
    EXPECT_EQ(timeline.promptCount(), 1);
    advanceTo(6273); // the first pass's 73 ms again
    EXPECT_EQ(timeline.promptCount(), 2);

    timeline.disappear();
    EXPECT_EQ(pendingTimers(), 0u);
    const auto changes = recorder.changes.size();
    advanceTo(40000);
    EXPECT_EQ(recorder.changes.size(), changes);
}

TEST_F(AgentsTimelineTest, PinnedPhasesAndCaptions) {
    const std::vector<int> captions = {0, 0, 0, 0, 1, 1, 2, 2, 2};
    for (int raw = 0; raw <= 8; ++raw) {
        const AgentPhase phase = *OnboardingAgentPhases::fromRawValue(raw);
        OnboardingAgentsTimeline timeline(phase);
        timeline.setSnapshotMode(true);
        timeline.appear();
        EXPECT_EQ(timeline.phase(), phase);
        // Only raw phase 0 is pinned with empty texts; the others have both complete, even the
        // ones in which a running timeline would still be typing.
        EXPECT_EQ(timeline.promptCount(), raw == 0 ? 0 : 71);
        EXPECT_EQ(timeline.draftCount(), raw == 0 ? 0 : 235);
        EXPECT_EQ(timeline.captionIndex(), captions[std::size_t(raw)]);
        EXPECT_FALSE(timeline.isRunning());
        EXPECT_EQ(pendingTimers(), 0u);
    }
    EXPECT_EQ(OnboardingAgentPhases::fromRawValue(9), std::nullopt);
}

TEST_F(AgentsTimelineTest, ReduceMotionKeepsWaitsAndEasesEveryPhase) {
    OnboardingAgentsTimeline timeline;
    timeline.setReduceMotion(true);
    watch(timeline);
    timeline.appear();
    advanceTo(20400);
    const auto phases = recorder.transitions([](const AgentState& s) { return s.phase; });
    // The nine phases and the return to idle make ten. The stop at 20400 comes before the next
    // prompt at 21035, which would be an eleventh.
    ASSERT_EQ(phases.size(), 10u);
    EXPECT_EQ(phases[9], (std::pair<int, AgentPhase>{20335, AgentPhase::idle}));
    for (const auto& change : recorder.changes) {
        // Unlike the live demo, no instant is exempt here: every change that animates must do so
        // without a spring.
        if (change.animation) {
            EXPECT_NE(change.animation->kind, Curve::Kind::spring);
        }
    }
}

// ---- Before/after ----

class BeforeAfterTimelineTest : public DemoTimelineTest {
protected:
    void watch(OnboardingBeforeAfterTimeline& timeline) {
        QObject::connect(&timeline, &OnboardingBeforeAfterTimeline::changed,
                         [&, this](OnboardingAnimation animation) {
                             recorder.changes.push_back(
                                 {elapsed(), {timeline.exampleIndex(), timeline.progress()}, animation});
                         });
    }
    // Filled by position in the watcher: the example's index first, then a copy of its progress.
    struct State {
        int example;
        OnboardingEditProgress progress;
    };
    Recorder<State> recorder;
};

TEST_F(BeforeAfterTimelineTest, TheManagerExampleBeatByBeatThenTheNext) {
    OnboardingBeforeAfterTimeline timeline;
    watch(timeline);
    timeline.appear();
    // The key is the example's index and the replay count: it becomes 1-0 at the next example and
    // 0-1 after a replay.
    EXPECT_EQ(timeline.taskKey(), "0-0");
    // The next example starts at 16140; stopping 60 ms later finds it still on its draft, waiting
    // for its first beat.
    advanceTo(16200);

    // Beat -1 is the untouched draft. Beat 5 comes in the same instant as the settled state, at
    // 10440.
    const auto beats = recorder.transitions([](const State& s) { return s.progress.beat; });
    const std::vector<std::pair<int, int>> expectedBeats = {{0, -1},   {1100, 0}, {2850, 1},  {4600, 2},
                                                            {6550, 3}, {8500, 4}, {10440, 5}, {16140, -1}};
    EXPECT_EQ(beats, expectedBeats);
    // The flag is cleared between beats, so the list alternates and beat n starts applying at
    // index 2n + 1: index 1 is beat 0 and index 9 is beat 4.
    const auto applying = recorder.transitions([](const State& s) { return s.progress.applying; });
    // Beats with cuts hold 1.0 s before applying; beat 4 (additions only) 0.45 s.
    EXPECT_EQ(applying[1], (std::pair<int, bool>{2100, true}));
    EXPECT_EQ(applying[9], (std::pair<int, bool>{8950, true}));
    // Beat 4's ten words: 0.2 s after applying, then every 0.06 s.
    std::vector<int> reveals;
    // Asking for a revealed word leaves out the change at 8950 that only starts applying. The
    // first word comes at 8950 + 200 = 9150 and the tenth nine steps later, at 9150 + 540 = 9690;
    // the text settles 750 ms after that.
    for (const auto& change : recorder.changes)
        if (change.state.progress.beat == 4 && change.state.progress.applying &&
            change.state.progress.revealed > 0)
            reveals.push_back(change.at);
    EXPECT_EQ(reveals, (std::vector<int>{9150, 9210, 9270, 9330, 9390, 9450, 9510, 9570, 9630, 9690}));
    const auto* settled = recorder.firstWhere([](const auto& c) { return c.state.progress.settled; });
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->at, 10440);
    EXPECT_TRUE(sameCurve(settled->animation, Curve::springy(Theme::gentle)));
    const auto* replied = recorder.firstWhere([](const auto& c) { return c.state.progress.replied; });
    EXPECT_EQ(replied->at, 11540);
    // 16.14 s in all, then the next example from its draft.
    EXPECT_EQ(timeline.exampleIndex(), 1);
    EXPECT_EQ(timeline.progress(), OnboardingEditProgress::reset());
    EXPECT_EQ(timeline.taskKey(), "1-0");
    // The new example's opening wait is the only timer; the finished example has left none.
    EXPECT_EQ(pendingTimers(), 1u);
}

TEST_F(BeforeAfterTimelineTest, AfterTheLastExampleTheFirstComesBack) {
    OnboardingBeforeAfterTimeline timeline(4);
    timeline.appear();
    // Steps a second at a time because the length of this example is not fixed here. The limit of
    // 60 steps ends the test if the index never changes, and stopping at the first change keeps
    // the clock from running on through further examples.
    for (int k = 0; k < 60 && timeline.exampleIndex() == 4; ++k)
        advanceTo(elapsed() + 1000);
    EXPECT_EQ(timeline.exampleIndex(), 0);
}

TEST_F(BeforeAfterTimelineTest, ReplayTabsAndLeaving) {
    OnboardingBeforeAfterTimeline timeline;
    watch(timeline);
    timeline.appear();
    // Inside beat 2, which lasts from 4600 to 6550. The replayed example reaches its first beat at
    // 6000 + 1100 = 7100.
    advanceTo(6000);
    ASSERT_EQ(timeline.progress().beat, 2);

    // Replay shows the draft again at once, without animation, and restarts the example.
    timeline.onReplay();
    EXPECT_EQ(timeline.taskKey(), "0-1");
    EXPECT_EQ(timeline.progress(), OnboardingEditProgress::reset());
    EXPECT_FALSE(recorder.changes.back().animation.has_value());
    EXPECT_EQ(pendingTimers(), 1u);
    advanceTo(7099);
    EXPECT_EQ(timeline.progress().beat, -1);
    advanceTo(7100);
    EXPECT_EQ(timeline.progress().beat, 0);

    // The selected tab changes nothing; another one starts its example with the spring.
    const auto before = recorder.changes.size();
    // Choosing the example that is already playing must not restart it, so not even one emission
    // is allowed.
    timeline.selectExample(0);
    EXPECT_EQ(recorder.changes.size(), before);
    timeline.selectExample(3);
    EXPECT_EQ(timeline.exampleIndex(), 3);
    EXPECT_EQ(timeline.progress(), OnboardingEditProgress::reset());
    const auto* tab = recorder.firstWhere([](const auto& c) { return c.state.example == 3; });
    EXPECT_TRUE(sameCurve(tab->animation, Curve::springy(Theme::spring)));
    // The tab was chosen at 7100, and its example opens with the same 1100 ms wait.
    advanceTo(8200);
    EXPECT_EQ(timeline.progress().beat, 0);

    timeline.disappear();
    EXPECT_EQ(pendingTimers(), 0u);
    advanceTo(60000);
    EXPECT_EQ(timeline.exampleIndex(), 3);
    EXPECT_EQ(timeline.progress().beat, 0);
}

TEST_F(BeforeAfterTimelineTest, SwitchingDuringTheFinalPauseDoesNotAdvance) {
    OnboardingBeforeAfterTimeline timeline;
    timeline.appear();
    // The reply came at 11540 and the old run would move on at 16140, so the switch falls in its
    // last wait.
    advanceTo(12000); // the reply is showing
    ASSERT_TRUE(timeline.progress().replied);
    timeline.selectExample(2);
    // Just past the time of the old run's advance; had it fired, the index would no longer be 2.
    advanceTo(16140 + 100);
    EXPECT_EQ(timeline.exampleIndex(), 2); // the old run's advance never fired
    EXPECT_FALSE(timeline.progress().settled);
}

TEST_F(BeforeAfterTimelineTest, SnapshotShowsTheSeededProgressStill) {
    // A state from the middle of an edit, which a running timeline would soon leave, so finding it
    // unchanged shows that nothing plays.
    const OnboardingEditProgress progress{2, true, 1, false, false};
    OnboardingBeforeAfterTimeline timeline(1, progress);
    timeline.setSnapshotMode(true);
    timeline.appear();
    EXPECT_EQ(timeline.exampleIndex(), 1);
    EXPECT_EQ(timeline.progress(), progress);
    EXPECT_FALSE(timeline.isRunning());
    EXPECT_EQ(pendingTimers(), 0u);
    // Without a seed, the progress is the untouched draft even before appear() is called.
    OnboardingBeforeAfterTimeline draft;
    EXPECT_EQ(draft.progress(), OnboardingEditProgress::reset());
}

TEST_F(BeforeAfterTimelineTest, ReduceMotionEasesTheSpringsAndKeepsThePauses) {
    OnboardingBeforeAfterTimeline timeline;
    timeline.setReduceMotion(true);
    watch(timeline);
    timeline.appear();
    advanceTo(16200);
    // Being on the second example at 16200, as in the animated run, shows that the pauses kept
    // their length.
    EXPECT_EQ(timeline.exampleIndex(), 1);
    for (const auto& change : recorder.changes) {
        if (change.animation) {
            EXPECT_NE(change.animation->kind, Curve::Kind::spring) << change.at;
        }
    }
    // The first revealed word of the whole run, in whichever beat it comes; its spring becomes a
    // 0.2 s ease.
    const auto* reveal = recorder.firstWhere([](const auto& c) { return c.state.progress.revealed == 1; });
    EXPECT_TRUE(sameCurve(reveal->animation, Curve::easeInOut(0.2)));
    const auto* beat = recorder.firstWhere([](const auto& c) { return c.state.progress.beat == 0; });
    EXPECT_TRUE(sameCurve(beat->animation, Curve::easeOut(0.35)));
}

} // namespace
} // namespace corvelle
