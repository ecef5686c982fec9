#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingSeededGenerator.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaption.h"
#include "CorvelleAppUI/Onboarding/OnboardingTellDiff.h"
#include "CorvelleShared/Text/Readability.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace corvelle {

// The live demonstration's story, in order (the scene compares phases by order).
enum class OnboardingDemoPhase { idle, typing, reading, ready, card, cursor, accepted, sent, replied };

namespace OnboardingDemoPhases {
inline int rawValue(OnboardingDemoPhase phase) {
    return int(phase);
}
// The phase of 0…8; nothing for any other value.
std::optional<OnboardingDemoPhase> fromRawValue(int raw);
} // namespace OnboardingDemoPhases

// The state and script of the live typing demonstration: a reply typed with a human rhythm
// (a typo corrected), read, offered as a rewrite, accepted by the pointer, sent and answered,
// in a loop. Every wait goes through OnboardingClock::pause on the injected clock; the scene
// (OnboardingLiveDemoStep) draws the state and animates each change along the curve it carries.
// Main thread only.
class OnboardingLiveDemoTimeline : public OnboardingDemoTimeline {
    Q_OBJECT
public:
    // One entry of the typing script.
    struct Type {
        QString text; // typed one character at a time
    };
    struct Delete {
        int count; // characters removed from the end
    };
    struct Pause {
        double seconds;
    };
    using Keystroke = std::variant<Type, Delete, Pause>;

    static const QList<Keystroke>& script();
    // What typing the script produces, and its polished version.
    static const QString& draft();
    static const QString& rewrite();
    static const QStringList& tells();
    static const QList<OnboardingCaption>& captions();
    static const OnboardingTellDiff& diff();
    static const Readability& readability();

    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C1CULL;
    // Seconds to wait after typing `character` (one grapheme), drawing from `generator`.
    static double typingWait(QStringView character, OnboardingSeededGenerator& generator);
    // The caption row's active index in a phase.
    static int captionIndex(OnboardingDemoPhase phase);

    explicit OnboardingLiveDemoTimeline(OnboardingDemoPhase snapshotPhase = OnboardingDemoPhase::cursor,
                                        QObject* parent = nullptr);
    ~OnboardingLiveDemoTimeline() override;

    OnboardingDemoPhase snapshotPhase() const { return snapshotPhase_; }
    OnboardingDemoPhase phase() const { return phase_; }
    const QString& typed() const { return typed_; }
    // The pointer's place along its curve: 0 at the start, 1 on Accept.
    double cursorProgress() const { return cursorProgress_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool cursorPressed() const { return cursorPressed_; }
    // Raised by one at every accept; the scene's burst fires on each change.
    int burst() const { return burst_; }
    // The Replay button's count; a replayed run types with the first pass's rhythm.
    int replay() const { return replayCount(); }
    int captionIndex() const { return captionIndex(phase_); }

protected:
    void play(const CancellationToken& token) override;
    // The snapshot frame: the draft typed in full at the pinned phase.
    void applySnapshot() override;

private:
    static QCoro::Task<> run(QPointer<OnboardingLiveDemoTimeline> self, CancellationToken token);
    void reset();

    OnboardingDemoPhase snapshotPhase_;

    OnboardingDemoPhase phase_ = OnboardingDemoPhase::idle;
    QString typed_;
    double cursorProgress_ = 0;
    bool cursorVisible_ = false;
    bool cursorPressed_ = false;
    int burst_ = 0;
};

} // namespace corvelle
