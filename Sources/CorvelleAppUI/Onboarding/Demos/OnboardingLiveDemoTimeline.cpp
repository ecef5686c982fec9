/*
 * Plays the live typing demonstration as an endless scripted loop and holds the texts and timings
 * it uses. play() starts the run() coroutine, which changes the phase, the typed text and the
 * pointer fields through commit(), each change carrying its own animation curve or none. Between
 * changes it waits in pause(), and a wait that reports cancellation ends the run. applySnapshot()
 * sets a single still state from the same fields instead. The draft, the rewrite and the tells
 * also feed the diff and the word counts, so these texts have to be edited together.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"
#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/WordDiff.h"

namespace corvelle {

namespace OnboardingDemoPhases {
// The upper bound is the last enumerator, so 8 gives replied while 9 and -1 give nothing. A phase
// added after replied has to replace it in this check.
std::optional<OnboardingDemoPhase> fromRawValue(int raw) {
    if (raw < 0 || raw > int(OnboardingDemoPhase::replied))
        return std::nullopt;
    return OnboardingDemoPhase(raw);
}
} // namespace OnboardingDemoPhases

// Played back in order, the entries must produce draft() exactly: "finanve" loses two characters
// to become "finan", and the next entry continues with "ce's numbers".
const QList<OnboardingLiveDemoTimeline::Keystroke>& OnboardingLiveDemoTimeline::script() {
    static const QList<Keystroke> entries{
        Type{QStringLiteral("Great question! It's worth noting that finanve")},
        Pause{0.35},
        Delete{2},
        Type{QStringLiteral(
            "ce's numbers still aren't in, so I'd suggest we push the vendor review to Friday.")},
        Pause{0.45},
        Type{QStringLiteral(" I don't want to rush it. Hope this helps!")},
    };
    return entries;
}

// Kept as a literal of its own beside script(); the snapshot, the diff and the word counts read
// this one, so a change to either text belongs in both.
const QString& OnboardingLiveDemoTimeline::draft() {
    static const QString text = QStringLiteral(
        "Great question! It's worth noting that finance's numbers still aren't in, so I'd suggest "
        "we push the vendor review to Friday. I don't want to rush it. Hope this helps!");
    return text;
}

const QString& OnboardingLiveDemoTimeline::rewrite() {
    static const QString text = QStringLiteral("Can we move the vendor review to Friday? Finance's numbers "
                                               "still aren't in, and I don't want to rush it.");
    return text;
}

// Each phrase appears in draft() character for character, punctuation included; diff() looks for
// them there.
const QStringList& OnboardingLiveDemoTimeline::tells() {
    static const QStringList phrases{QStringLiteral("Great question!"),
                                     QStringLiteral("It's worth noting that"),
                                     QStringLiteral("Hope this helps!")};
    return phrases;
}

// The order matters, because captionIndex() returns positions in this list.
const QList<OnboardingCaption>& OnboardingLiveDemoTimeline::captions() {
    static const QList<OnboardingCaption> list{
        {QStringLiteral("pencil.line"), QStringLiteral("Write like you always do")},
        {QStringLiteral("pause.fill"), QStringLiteral("Pause, and Corvelle reads it")},
        {QStringLiteral("cursorarrow.click"), QStringLiteral("One click, and you have your answer")},
    };
    return list;
}

// Built on first use from the other function-local statics, so it doesn't depend on initialisation
// order across files.
const OnboardingTellDiff& OnboardingLiveDemoTimeline::diff() {
    static const OnboardingTellDiff value(draft(), rewrite(), TellRanges::of(tells(), draft()));
    return value;
}

const Readability& OnboardingLiveDemoTimeline::readability() {
    static const Readability value(WordDiff::wordCount(draft()), WordDiff::wordCount(rewrite()));
    return value;
}

// A plain letter waits 0.035 to 0.095 s; a space adds 0.02 to 0.09 s and a comma, question mark or
// full stop 0.15 to 0.30 s.
double OnboardingLiveDemoTimeline::typingWait(QStringView character, OnboardingSeededGenerator& generator) {
    double wait = 0.035 + 0.06 * generator.next();
    if (character == u" ")
        wait += 0.02 + (0.09 - 0.02) * generator.next();
    if (character == u"," || character == u"?" || character == u".")
        wait += 0.15 + 0.15 * generator.next();
    // About one character in twenty gets an extra 0.25 s hesitation. This draw happens for every
    // character, so a letter uses two numbers and a space or punctuation mark three; adding or
    // reordering draws shifts the whole rhythm that follows.
    if (generator.next() < 0.05)
        wait += 0.25;
    return wait;
}

int OnboardingLiveDemoTimeline::captionIndex(OnboardingDemoPhase phase) {
    switch (phase) {
    case OnboardingDemoPhase::idle:
    case OnboardingDemoPhase::typing:
        return 0;
    case OnboardingDemoPhase::reading:
    case OnboardingDemoPhase::ready:
    case OnboardingDemoPhase::card:
        return 1;
    // Covers cursor, accepted, sent and replied.
    default:
        return 2;
    }
}

OnboardingLiveDemoTimeline::OnboardingLiveDemoTimeline(OnboardingDemoPhase snapshotPhase, QObject* parent)
    : OnboardingDemoTimeline(parent), snapshotPhase_(snapshotPhase) {}

OnboardingLiveDemoTimeline::~OnboardingLiveDemoTimeline() = default;

void OnboardingLiveDemoTimeline::play(const CancellationToken& token) {
    run(this, token);
}

// Leaves burst_ alone: the scene fires on each change of that counter, so setting it back would
// count as a change too.
void OnboardingLiveDemoTimeline::reset() {
    phase_ = OnboardingDemoPhase::idle;
    typed_.clear();
    cursorVisible_ = false;
    cursorProgress_ = 0;
    cursorPressed_ = false;
}

void OnboardingLiveDemoTimeline::applySnapshot() {
    commit(std::nullopt, [this] {
        phase_ = snapshotPhase_;
        typed_ = draft();
        // Only the cursor phase shows the pointer, placed at the end of its path.
        if (snapshotPhase_ == OnboardingDemoPhase::cursor) {
            cursorVisible_ = true;
            cursorProgress_ = 1;
        }
    });
}

// Static, with a guarded pointer and a token copy in the coroutine's frame, so a run that outlives
// the timeline doesn't rely on `this` after a wait.
QCoro::Task<> OnboardingLiveDemoTimeline::run(QPointer<OnboardingLiveDemoTimeline> self,
                                              CancellationToken token) {
    // Every wait ends the run when it reports cancellation; the page may be gone by then too.
    auto pause = [&](double seconds) { return OnboardingDemoTimeline::pause(self.data(), seconds, token); };
    // Seeded once per run, outside the loop: a new run repeats the same waits, while later passes
    // of one run continue the sequence.
    OnboardingSeededGenerator generator(seed);
    if (token.isCancelled() || !self)
        co_return;
    const Curve base = spring(Theme::spring, 0.3);
    const Curve snappy = Curve::springy(Theme::snappy);
    using Phase = OnboardingDemoPhase;

    for (;;) {
        self->commit(Curve::easeOut(0.3), [&] { self->reset(); });
        if (!co_await pause(0.9))
            co_return;
        self->commit(std::nullopt, [&] { self->phase_ = Phase::typing; });
        for (const Keystroke& entry : script()) {
            if (const auto* type = std::get_if<Type>(&entry)) {
                for (const QString& character : OnboardingCharacters::of(type->text)) {
                    // Committed without a curve, so each character appears at once; the wait after
                    // it depends on the character just typed.
                    self->commit(std::nullopt, [&] { self->typed_ += character; });
                    if (!co_await pause(typingWait(character, generator)))
                        co_return;
                }
            } else if (const auto* deletion = std::get_if<Delete>(&entry)) {
                // Backspaces are evenly spaced at 0.11 s and draw nothing from the generator.
                for (int k = 0; k < deletion->count; ++k) {
                    self->commit(std::nullopt,
                                 [&] { self->typed_ = OnboardingCharacters::droppingLast(self->typed_); });
                    if (!co_await pause(0.11))
                        co_return;
                }
            } else if (!co_await pause(std::get<Pause>(entry).seconds)) {
                co_return;
            }
        }
        if (!co_await pause(0.7))
            co_return;
        self->commit(base, [&] { self->phase_ = Phase::reading; });
        if (!co_await pause(1.7))
            co_return;
        self->commit(base, [&] { self->phase_ = Phase::ready; });
        if (!co_await pause(0.9))
            co_return;
        self->commit(spring(Spring{0.48, 0.74, 0}, 0.3), [&] { self->phase_ = Phase::card; });
        if (!co_await pause(2.2))
            co_return;
        // Two commits at the same moment let the pointer fade in on one curve while it travels on
        // another.
        self->commit(Curve::easeOut(0.25), [&] {
            self->phase_ = Phase::cursor;
            self->cursorVisible_ = true;
        });
        self->commit(spring(Spring{1.0, 0.9, 0}, 0.2), [&] { self->cursorProgress_ = 1; });
        if (!co_await pause(1.25))
            co_return;
        self->commit(snappy, [&] { self->cursorPressed_ = true; });
        if (!co_await pause(0.14))
            co_return;
        // Release, acceptance and burst happen together but animate differently, hence three
        // commits. Acceptance comes 6.89 s after typing ends: 0.7 + 1.7 + 0.9 + 2.2 + 1.25 + 0.14.
        self->commit(snappy, [&] { self->cursorPressed_ = false; });
        self->commit(base, [&] { self->phase_ = Phase::accepted; });
        self->commit(std::nullopt, [&] { ++self->burst_; });
        if (!co_await pause(0.5))
            co_return;
        self->commit(Curve::easeOut(0.4), [&] { self->cursorVisible_ = false; });
        if (!co_await pause(1.6))
            co_return;
        self->commit(base, [&] { self->phase_ = Phase::sent; });
        if (!co_await pause(1.5))
            co_return;
        self->commit(base, [&] { self->phase_ = Phase::replied; });
        if (!co_await pause(3.8))
            co_return;
        if (token.isCancelled())
            co_return;
    }
}

} // namespace corvelle
