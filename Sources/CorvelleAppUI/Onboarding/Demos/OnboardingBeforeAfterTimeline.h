#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingDiffWord.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/OnboardingPrincipleChip.h"

#include <QList>
#include <climits>
#include <optional>

namespace corvelle {

// Where the before/after animation stands in the current example.
struct OnboardingEditProgress {
    // The current beat: -1 before the first, the example's beat count once settled.
    int beat = -1;
    // False while the beat's cuts are only marked; true once they are gone and its additions show.
    bool applying = false;
    // Added words of the current beat shown (compared with their order in the beat).
    int revealed = 0;
    bool settled = false;
    bool replied = false;

    static OnboardingEditProgress reset() { return {}; }
    // Every beat applied, no reply yet.
    static OnboardingEditProgress settledAt(int beatCount) { return {beatCount, true, INT_MAX, true, false}; }

    bool operator==(const OnboardingEditProgress&) const = default;
};

// One visible word of the message and how it looks.
struct OnboardingEditWord {
    OnboardingEditToken token;
    OnboardingDiffWord::Style style = OnboardingDiffWord::Style::plain;
    // Tell bands join across the gap to a neighbouring plain tell word.
    bool tellJoinsPrevious = false;
    bool tellJoinsNext = false;

    bool operator==(const OnboardingEditWord&) const = default;
};

// The state and timeline of the before/after step: the examples rewritten beat by beat (cuts
// marked, then removed, then the added words revealed one by one), settled, answered, and on to
// the next example. The task is keyed by the example and the replay count: a tab, Replay or the
// move to the next example replaces the run. Every wait goes through OnboardingClock::pause on
// the injected clock. Main thread only.
class OnboardingBeforeAfterTimeline : public OnboardingDemoTimeline {
    Q_OBJECT
public:
    // A page showing `snapshotExample` at `snapshotProgress` (the reset value when none).
    explicit OnboardingBeforeAfterTimeline(
        int snapshotExample = 0, std::optional<OnboardingEditProgress> snapshotProgress = std::nullopt,
        QObject* parent = nullptr);
    ~OnboardingBeforeAfterTimeline() override;

    int exampleIndex() const { return exampleIndex_; }
    const OnboardingEditProgress& progress() const { return progress_; }
    const OnboardingEditExample& example() const { return OnboardingEditExample::all()[exampleIndex_]; }
    // The task's key: the example index, a hyphen and the replay count ("2-1").
    QString taskKey() const;

    // A tab: another example starts from its draft; the selected one changes nothing.
    void selectExample(int id);

    // The words shown at `progress`, in order, with their looks.
    static QList<OnboardingEditWord> visibleWords(const OnboardingEditExample& example,
                                                  const OnboardingEditProgress& progress);
    static bool isVisible(const OnboardingEditToken& token, const OnboardingEditProgress& progress);
    static OnboardingDiffWord::Style style(const OnboardingEditToken& token,
                                           const OnboardingEditProgress& progress);
    static OnboardingPrincipleChip::State chipState(int principle, const OnboardingEditExample& example,
                                                    const OnboardingEditProgress& progress);

protected:
    void play(const CancellationToken& token) override;

private:
    static QCoro::Task<> run(QPointer<OnboardingBeforeAfterTimeline> self, CancellationToken token);

    int exampleIndex_;
    OnboardingEditProgress progress_;
};

} // namespace corvelle
