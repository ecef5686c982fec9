#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterTimeline.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

#include <vector>

namespace corvelle {

// Onboarding's second page: the five example messages rewritten beat by beat, the principles
// behind each beat lighting up beside the card; tabs pick an example and Replay starts it over.
class OnboardingBeforeAfterStep : public OnboardingDemoStep {
    Q_OBJECT
public:
    // The page of the running onboarding starts on example 0 at its draft; the snapshot renderer
    // pins an example at a moment.
    explicit OnboardingBeforeAfterStep(int snapshotExample = 0,
                                       std::optional<OnboardingEditProgress> snapshotProgress = std::nullopt,
                                       QWidget* parent = nullptr);
    ~OnboardingBeforeAfterStep() override;

    OnboardingBeforeAfterTimeline& timeline() { return timeline_; }
    const OnboardingBeforeAfterScene& scene() const { return scene_; }
    QRectF sceneFrame() const;
    OnboardingDemoControl* tab(int example) const { return tabs_[std::size_t(example)]; }
    OnboardingDemoControl* replayButton() const { return replay_; }

protected:
    void appear() override;
    void disappear() override;
    void paintBody(QPainter& painter, Clock::TimePoint now) override;
    bool isBodyAnimating(Clock::TimePoint now) const override;
    std::vector<QRectF> changedBodyAreas(Clock::TimePoint since, Clock::TimePoint now) const override;
    void layoutControls() override;
    std::vector<std::function<void()>> bodyWorkAhead() override;
    void environmentChanged() override;

private:
    void follow(const OnboardingAnimation& animation);

    OnboardingBeforeAfterTimeline timeline_;
    OnboardingBeforeAfterScene scene_{timeline_};
    OnboardingRevealModifier& sceneReveal_;
    std::vector<OnboardingDemoControl*> tabs_;
    OnboardingDemoControl* replay_;
};

} // namespace corvelle
