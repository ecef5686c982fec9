/*
 * Starts and stops a demonstration's story. appear(), onReplay() and restart() lead to start(),
 * which fixes the motion policy before play() runs, and pause() lets the story notice that its
 * timeline has gone.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingDemoTimeline.h"

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"

namespace corvelle {

OnboardingDemoTimeline::OnboardingDemoTimeline(QObject* parent) : QObject(parent) {}

OnboardingDemoTimeline::~OnboardingDemoTimeline() {
    // The run resumes inside cancel(), sees the cancellation and touches nothing more.
    task_.cancel();
}

void OnboardingDemoTimeline::setReduceMotion(bool value) {
    reduceMotion_ = value;
    // A running story keeps its policy; start() picks up the new value for the next one.
    if (!isRunning())
        motion_.reduceMotion = value;
}

void OnboardingDemoTimeline::appear() {
    present_ = true;
    if (snapshotMode_)
        applySnapshot();
    else
        start();
}

void OnboardingDemoTimeline::disappear() {
    present_ = false;
    task_.cancel();
}

void OnboardingDemoTimeline::onReplay() {
    // The count rises even when restart() starts nothing, as in snapshot mode.
    commit(std::nullopt, [this] { ++replayCount_; });
    restart();
}

void OnboardingDemoTimeline::restart() {
    if (present_ && !snapshotMode_)
        start();
}

void OnboardingDemoTimeline::start() {
    motion_.reduceMotion = reduceMotion_;
    task_.start([this](const CancellationToken& token) { play(token); });
}

QCoro::Task<bool> OnboardingDemoTimeline::pause(QPointer<OnboardingDemoTimeline> self, double seconds,
                                                CancellationToken token) {
    const bool full = co_await OnboardingClock::pause(seconds, token);
    // A wait that ran in full still returns false if the timeline was destroyed meanwhile.
    co_return full&& self;
}

} // namespace corvelle
