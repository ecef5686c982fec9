#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingSeededGenerator.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaption.h"

#include <QList>

namespace corvelle {

// The state of the agent demonstration and the loop that drives it: the prompt typed character by
// character, the draft word by word, then each phase of the story held for its time. Every wait
// goes through OnboardingClock::pause on the injected clock; the scene (OnboardingAgentsStep)
// draws the state and animates each change along the curve it carries. Main thread only.
class OnboardingAgentsTimeline : public OnboardingDemoTimeline {
    Q_OBJECT
public:
    static const QList<OnboardingCaption>& captions();
    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C20ULL;
    // The caption row's active index in a phase.
    static int captionIndex(OnboardingAgentPhase phase);
    // How entering a phase animates.
    static Curve animation(OnboardingAgentPhase phase);

    // A page pinned at `phase`: at idle nothing is typed yet, at any later phase the prompt and
    // the draft are complete.
    explicit OnboardingAgentsTimeline(OnboardingAgentPhase phase = OnboardingAgentPhase::idle,
                                      QObject* parent = nullptr);
    ~OnboardingAgentsTimeline() override;

    OnboardingAgentPhase phase() const { return phase_; }
    // Characters of the prompt shown while idle or prompting.
    int promptCount() const { return promptCount_; }
    // Characters of the draft shown while drafting.
    int draftCount() const { return draftCount_; }
    int burst() const { return burst_; }
    int replay() const { return replayCount(); }
    int captionIndex() const { return captionIndex(phase_); }

protected:
    void play(const CancellationToken& token) override;

private:
    static QCoro::Task<> run(QPointer<OnboardingAgentsTimeline> self, CancellationToken token);

    OnboardingAgentPhase phase_;
    int promptCount_ = 0;
    int draftCount_ = 0;
    int burst_ = 0;
};

} // namespace corvelle
