#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

#include <optional>

namespace corvelle {

// Onboarding's third page: a reply typed into an imitation chat window, read, rewritten and
// accepted by the pointer, sent and answered, in a loop; the caption row follows the story and
// its Replay starts it over.
class OnboardingLiveDemoStep : public OnboardingDemoStep {
    Q_OBJECT
public:
    // The page of the running onboarding, or, in snapshot mode, the frame at `snapshotPhase`.
    explicit OnboardingLiveDemoStep(OnboardingDemoPhase snapshotPhase = OnboardingDemoPhase::cursor,
                                    QWidget* parent = nullptr);
    ~OnboardingLiveDemoStep() override;

    OnboardingLiveDemoTimeline& timeline() { return timeline_; }
    const OnboardingLiveDemoScene& scene() const { return scene_; }
    const OnboardingCaptionRow& captionRow() const { return captions_; }
    // The chat window's frame in the page.
    QRectF chatWindowFrame() const;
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
    // Repaints the compose box at each turn of its caret while it can show.
    void scheduleCaret();
    // Repaints what the compose box shows at the moment.
    void updateCompose();

    OnboardingLiveDemoTimeline timeline_;
    OnboardingLiveDemoScene scene_{timeline_};
    OnboardingCaptionRow captions_{OnboardingLiveDemoTimeline::captions()};
    OnboardingRevealModifier& windowReveal_;
    OnboardingRevealModifier& captionReveal_;
    OnboardingDemoControl* replay_;
    PendingWork caret_;
    std::optional<OnboardingDemoPhase> followed_; // the phase the page last took in
};

} // namespace corvelle
