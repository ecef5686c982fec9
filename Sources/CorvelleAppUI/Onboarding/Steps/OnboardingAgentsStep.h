#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsTimeline.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

namespace corvelle {

// Onboarding's fourth page: an AI tool drafts a channel message in a terminal; Corvelle catches
// it on the wire, polishes it and sends it on, and a teammate replies, in a loop; the caption row
// follows the story and its Replay starts it over.
class OnboardingAgentsStep : public OnboardingDemoStep {
    Q_OBJECT
public:
    // The page at `snapshotPhase`: the running onboarding makes it at idle and plays the story;
    // in snapshot mode the page stays at the phase it was made with.
    explicit OnboardingAgentsStep(OnboardingAgentPhase snapshotPhase = OnboardingAgentPhase::idle,
                                  QWidget* parent = nullptr);
    ~OnboardingAgentsStep() override;

    OnboardingAgentsTimeline& timeline() { return timeline_; }
    const OnboardingAgentsScene& scene() const { return scene_; }
    const OnboardingCaptionRow& captionRow() const { return captions_; }
    QRectF stageFrame() const;
    QRectF captionRowFrame() const;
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

    OnboardingAgentsTimeline timeline_;
    OnboardingAgentsScene scene_{timeline_};
    OnboardingCaptionRow captions_{OnboardingAgentsTimeline::captions()};
    OnboardingRevealModifier& stageReveal_;
    OnboardingRevealModifier& captionReveal_;
    OnboardingDemoControl* replay_;
};

} // namespace corvelle
