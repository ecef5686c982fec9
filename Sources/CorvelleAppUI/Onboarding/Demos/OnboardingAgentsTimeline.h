#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingSeededGenerator.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaption.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

namespace corvelle {

// The state of the agent demonstration and the loop that drives it: the prompt typed character by
// character, the draft word by word, then each phase of the story held for its time. Every wait
// goes through OnboardingClock::pause on the injected clock; the scene (OnboardingAgentsStep)
// draws the state and animates each change along the curve it carries. Main thread only.
class OnboardingAgentsTimeline : public QObject {
    Q_OBJECT
public:
    static const QList<OnboardingCaption>& captions();
    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C20ULL;
    // The caption row's active index in a phase.
    static int captionIndex(OnboardingAgentPhase phase);
    // How entering a phase animates.
    static Curve animation(OnboardingAgentPhase phase, bool reduceMotion);

    // A page pinned at `phase`: at idle nothing is typed yet, at any later phase the prompt and
    // the draft are complete.
    explicit OnboardingAgentsTimeline(OnboardingAgentPhase phase = OnboardingAgentPhase::idle,
                                      QObject* parent = nullptr);
    ~OnboardingAgentsTimeline() override;

    // Snapshot rendering: the page shows the phase it was made with and starts nothing.
    void setSnapshotMode(bool value) { snapshotMode_ = value; }
    bool snapshotMode() const { return snapshotMode_; }
    // Read when a run starts; that run keeps its choice.
    void setReduceMotion(bool value) { reduceMotion_ = value; }
    bool reduceMotion() const { return reduceMotion_; }

    OnboardingAgentPhase phase() const { return phase_; }
    // Characters of the prompt shown while idle or prompting.
    int promptCount() const { return promptCount_; }
    // Characters of the draft shown while drafting.
    int draftCount() const { return draftCount_; }
    int burst() const { return burst_; }
    int replay() const { return replay_; }
    int captionIndex() const { return captionIndex(phase_); }

    void appear();
    void disappear();
    void onReplay();
    bool isRunning() const { return task_.isRunning(); }

signals:
    void changed(corvelle::OnboardingAnimation animation);

private:
    static QCoro::Task<> run(QPointer<OnboardingAgentsTimeline> self, CancellationToken token);
    void start();
    template <typename Change> void commit(OnboardingAnimation animation, Change&& change);

    bool snapshotMode_ = false;
    bool reduceMotion_ = false;
    bool present_ = false;

    OnboardingAgentPhase phase_;
    int promptCount_ = 0;
    int draftCount_ = 0;
    int burst_ = 0;
    int replay_ = 0;

    OnboardingTimelineTask task_;
};

} // namespace corvelle
