/*
 * Checks the onboarding flow on its own, without pages: which step follows which, what a move does
 * to the direction, the furthest step and the page's buttons, and how the onboarding clock pauses.
 * A test builds a flow on a chosen step, moves it with go, back, jump or advance, and reads the
 * result from the flow or from its signals. The fixture installs a scripted platform first, so a
 * pause ends when the test advances platform.clock() or cancels its token, not when real time
 * passes.
 */
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using Step = OnboardingStep;

class OnboardingFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown runs the other way round: the shared settings are reset while the scripted
        // platform is still installed, and only then is the platform taken away.
        testing::ensureGuiApp();
        platform.install();
        AppSettings::setSharedForTesting(nullptr);
    }
    void TearDown() override {
        AppSettings::setSharedForTesting(nullptr);
        Platform::reset();
    }

    static void installButtons(OnboardingFlow& flow) {
        // The handlers are empty because tests only ask whether the two values are still there
        // after a move.
        flow.setPrimaryOverride(OnboardingPrimaryAction{"Allow", std::nullopt, true, false, [] {}});
        flow.setSecondaryAction(OnboardingSecondaryAction{"Skip", [] {}});
    }

    ScriptedPlatform platform;
};

TEST_F(OnboardingFlowTest, StepsFromRawValuesAndTheirNeighbours) {
    // None of these numbers belongs to a step, and the answer is nullopt rather than the nearest
    // step. The loop below checks that rawValue and fromRawValue undo each other.
    for (int raw : {-1, 8, 100})
        EXPECT_EQ(OnboardingSteps::fromRawValue(raw), std::nullopt) << raw;
    for (Step step : OnboardingSteps::allCases)
        EXPECT_EQ(OnboardingSteps::fromRawValue(OnboardingSteps::rawValue(step)), step);
    EXPECT_EQ(OnboardingSteps::previous(Step::welcome), std::nullopt);
    EXPECT_EQ(OnboardingSteps::next(Step::finish), std::nullopt);
    EXPECT_EQ(OnboardingSteps::next(Step::agents), Step::permission);

    // The eyebrow counts setup steps only: permission is 1 of 3 although agents and others come
    // before it.
    EXPECT_EQ(OnboardingSteps::setupEyebrow(Step::permission), QString::fromUtf8("Setup \u00B7 1 of 3"));
    EXPECT_EQ(OnboardingSteps::setupEyebrow(Step::signIn), QString::fromUtf8("Setup \u00B7 2 of 3"));
    EXPECT_EQ(OnboardingSteps::setupEyebrow(Step::connectAgents), QString::fromUtf8("Setup \u00B7 3 of 3"));
}

TEST_F(OnboardingFlowTest, GoingToTheCurrentStepChangesNothing) {
    OnboardingFlow flow(Step::signIn);
    installButtons(flow);
    int changes = 0;
    // Listening to willChange catches a change that is announced even if the step ends up the
    // same.
    QObject::connect(&flow, &OnboardingFlow::willChange, [&] { ++changes; });
    flow.go(Step::signIn);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(flow.primaryOverride().has_value());
    EXPECT_TRUE(flow.secondaryAction().has_value());
}

TEST_F(OnboardingFlowTest, MovesSetDirectionClearButtonsAndNeverLowerTheFurthestStep) {
    OnboardingFlow flow(Step::connectAgents);
    installButtons(flow);
    // The buttons are cleared before the step changes, so a page shown for the new step starts bare.
    std::vector<bool> buttonsWhenStepChanged;
    QObject::connect(&flow, &OnboardingFlow::stepChanged,
                     [&] { buttonsWhenStepChanged.push_back(flow.primaryOverride().has_value()); });

    flow.back();
    EXPECT_EQ(flow.step(), Step::signIn);
    EXPECT_EQ(flow.direction(), -1.0);
    EXPECT_FALSE(flow.primaryOverride().has_value());
    EXPECT_FALSE(flow.secondaryAction().has_value());
    // The furthest step begins at the step the flow was built on and stays there on the way back,
    // which is what allows the later jump to connectAgents.
    EXPECT_EQ(flow.furthestStep(), Step::connectAgents);

    flow.jump(Step::finish); // never reached: a later dot does nothing
    EXPECT_EQ(flow.step(), Step::signIn);
    flow.jump(Step::permission);
    flow.jump(Step::connectAgents);
    EXPECT_EQ(flow.step(), Step::connectAgents);
    EXPECT_EQ(flow.direction(), 1.0);
    EXPECT_EQ(flow.furthestStep(), Step::connectAgents);
    // One entry for each move that took place: back, the jump to permission and the jump to
    // connectAgents. The refused jump to finish adds none.
    EXPECT_EQ(buttonsWhenStepChanged, (std::vector<bool>{false, false, false}));

    flow.advance();
    EXPECT_EQ(flow.furthestStep(), Step::finish);
}

TEST_F(OnboardingFlowTest, BackOnWelcomeDoesNothingAndAdvancingPastFinishCompletesFirst) {
    OnboardingFlow welcome(Step::welcome);
    welcome.back();
    EXPECT_EQ(welcome.step(), Step::welcome);

    OnboardingFlow flow(Step::finish);
    EXPECT_EQ(flow.furthestStep(), Step::finish);
    bool completedWhenFinishing = false;
    int finishes = 0;
    flow.setOnFinish([&] {
        // Read inside the handler, since a check after advance() could not tell whether completion
        // was stored before or after the handler ran.
        completedWhenFinishing = AppSettings::shared().hasCompletedOnboarding();
        ++finishes;
    });
    flow.advance();
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(completedWhenFinishing);
    EXPECT_EQ(flow.step(), Step::finish);
}

TEST_F(OnboardingFlowTest, ReduceMotionTurnsTheSpringIntoAShortEase) {
    OnboardingFlow flow;
    flow.go(Step::beforeAfter);
    ASSERT_TRUE(flow.transition().spring.has_value());
    EXPECT_EQ(*flow.transition().spring, Theme::gentle);

    flow.setReduceMotion(true);
    // This has to be another step: going to the current one changes nothing, so the new setting
    // would not show.
    flow.go(Step::liveDemo);
    EXPECT_FALSE(flow.transition().spring.has_value());
    EXPECT_DOUBLE_EQ(flow.transition().duration, 0.35);
}

// Runs pause() and records its answer once it returns.
struct PauseProbe {
    // Empty while the pause is waiting, then true if it ran its full time and false if it was
    // cancelled.
    std::optional<bool> result;
};
// The token and the probe are taken by value, so they live in the coroutine's frame while it is
// suspended, whatever happens to the caller's variables.
QCoro::Task<> runPause(double seconds, CancellationToken token, std::shared_ptr<PauseProbe> probe) {
    probe->result = co_await OnboardingClock::pause(seconds, token);
}

TEST_F(OnboardingFlowTest, PauseWaitsWholeMillisecondsAndAnswersFalseWhenCancelled) {
    auto full = std::make_shared<PauseProbe>();
    // Not awaited: the task runs up to its pause within this call and goes on inside advance().
    // 1.7 s is 1700 ms, so 1699 ms must leave it waiting.
    runPause(1.7, {}, full);
    platform.clock().advance(1699ms);
    EXPECT_FALSE(full->result.has_value());
    platform.clock().advance(1ms);
    EXPECT_EQ(full->result, true);

    auto truncated = std::make_shared<PauseProbe>();
    runPause(0.0009, {}, truncated); // 0.9 ms drops to nothing, but still resumes from the clock
    EXPECT_FALSE(truncated->result.has_value());
    platform.clock().advance(0ms);
    EXPECT_EQ(truncated->result, true);

    CancellationToken token;
    auto cancelled = std::make_shared<PauseProbe>();
    runPause(5, token, cancelled);
    platform.clock().advance(1s);
    token.cancel();
    // Cancelled 1 s into 5, the pause answers within cancel() itself; the clock does not move
    // again before this check.
    EXPECT_EQ(cancelled->result, false);

    auto already = std::make_shared<PauseProbe>();
    // The token is already cancelled, so the answer is there when the call returns, without any
    // advance.
    runPause(5, token, already);
    EXPECT_EQ(already->result, false);
}

} // namespace
} // namespace corvelle
