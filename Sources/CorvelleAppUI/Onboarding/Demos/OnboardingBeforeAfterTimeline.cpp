/*
 * Decides what the before/after demonstration shows at each moment. The coroutine run() moves
 * progress_ through the beats, sending each step through commit() so that a curve goes out with
 * it. What is on screen is then worked out by static functions of the example and the progress
 * alone, so a pinned snapshot and a running story get the same words and chips for the same
 * progress. A run ends as soon as a wait returns false, and a new one starts from the reset state.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterTimeline.h"

#include <algorithm>

namespace corvelle {

namespace {

using Kind = OnboardingEditSegment::Kind;
using Style = OnboardingDiffWord::Style;

// Tells run() how long to hold a beat: struck words need reading time, while a beat that only adds
// has nothing marked to show.
bool hasCut(const OnboardingEditExample& example, int beat) {
    return std::any_of(example.segments.begin(), example.segments.end(), [&](const auto& segment) {
        return segment.kind == Kind::cut && segment.beat == beat;
    });
}

} // namespace

// An out-of-range example is clamped rather than refused: with five examples, 7 opens example 4
// and -1 opens example 0.
OnboardingBeforeAfterTimeline::OnboardingBeforeAfterTimeline(
    int snapshotExample, std::optional<OnboardingEditProgress> snapshotProgress, QObject* parent)
    : OnboardingDemoTimeline(parent),
      exampleIndex_(std::clamp(snapshotExample, 0, int(OnboardingEditExample::all().size()) - 1)),
      progress_(snapshotProgress.value_or(OnboardingEditProgress::reset())) {}

OnboardingBeforeAfterTimeline::~OnboardingBeforeAfterTimeline() = default;

QString OnboardingBeforeAfterTimeline::taskKey() const {
    return QStringLiteral("%1-%2").arg(exampleIndex_).arg(replayCount());
}

void OnboardingBeforeAfterTimeline::selectExample(int id) {
    if (id == exampleIndex_ || id < 0 || id >= OnboardingEditExample::all().size())
        return;
    // Index and progress change inside one commit, so no listener sees the new example at the old
    // example's beat.
    commit(spring(Theme::spring, 0.3), [&] {
        exampleIndex_ = id;
        progress_ = OnboardingEditProgress::reset();
    });
    // Starts a run only while the page is shown outside snapshot mode; otherwise just the state
    // has changed.
    restart();
}

void OnboardingBeforeAfterTimeline::play(const CancellationToken& token) {
    run(this, token);
}

// A cut of beat 2 shows through beat 1 and while beat 2 is marking, then goes once applying is
// set. An addition of beat 2 with order 0 appears when revealed reaches 1. At beat -1 that leaves
// the whole draft and no additions.
bool OnboardingBeforeAfterTimeline::isVisible(const OnboardingEditToken& token,
                                              const OnboardingEditProgress& p) {
    switch (token.kind) {
    case Kind::keep:
        return true;
    case Kind::cut:
        return p.beat < token.beat || (p.beat == token.beat && !p.applying);
    case Kind::add:
        return p.settled || token.beat < p.beat ||
               (token.beat == p.beat && p.applying && token.orderInBeat < p.revealed);
    }
    return false;
}

Style OnboardingBeforeAfterTimeline::style(const OnboardingEditToken& token,
                                           const OnboardingEditProgress& p) {
    switch (token.kind) {
    case Kind::keep:
        return Style::plain;
    case Kind::cut:
        // Applying need not be checked here, since isVisible() has already dropped the cut by
        // then.
        return token.beat == p.beat ? Style::marked : Style::plain;
    case Kind::add:
        return p.settled ? Style::plain : Style::inserted;
    }
    return Style::plain;
}

QList<OnboardingEditWord>
OnboardingBeforeAfterTimeline::visibleWords(const OnboardingEditExample& example,
                                            const OnboardingEditProgress& progress) {
    QList<OnboardingEditWord> words;
    for (const OnboardingEditToken& token : example.tokens)
        if (isVisible(token, progress))
            words.append({token, style(token, progress), false, false});
    // Neighbours come from the visible list, so a removed word does not part the bands around it.
    auto plainTell = [&](qsizetype i) { return words[i].token.isTell && words[i].style == Style::plain; };
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Only the neighbour is tested, so a word that is no tell itself can carry these flags
        // too.
        words[i].tellJoinsPrevious = i >= 1 && plainTell(i - 1);
        words[i].tellJoinsNext = i + 1 < words.size() && plainTell(i + 1);
    }
    return words;
}

// The current beat wins over earlier ones. In example 1, principle 6 is active at beat 0, applied
// at beat 3, which does not use it, and active again at beat 4.
OnboardingPrincipleChip::State OnboardingBeforeAfterTimeline::chipState(int principle,
                                                                        const OnboardingEditExample& example,
                                                                        const OnboardingEditProgress& p) {
    if (!p.settled && p.beat >= 0 && p.beat < example.beatCount &&
        example.principles(p.beat).count(principle))
        return OnboardingPrincipleChip::State::active;
    // The current beat is left out of the count until settled; at beat -1 the loop does not run
    // and the chip stays idle.
    const int limit = p.settled ? example.beatCount : p.beat;
    for (int i = 0; i < limit; ++i)
        if (example.principles(i).count(principle))
            return OnboardingPrincipleChip::State::applied;
    return OnboardingPrincipleChip::State::idle;
}

// The timeline may be destroyed during any wait, so self is a guarded pointer and is used after a
// co_await only when pause() returned true.
QCoro::Task<> OnboardingBeforeAfterTimeline::run(QPointer<OnboardingBeforeAfterTimeline> self,
                                                 CancellationToken token) {
    auto pause = [&](double seconds) { return OnboardingDemoTimeline::pause(self.data(), seconds, token); };
    if (token.isCancelled() || !self)
        co_return;
    const Curve settle = spring(Theme::spring, 0.3);
    // Refers to the static list rather than to the timeline, so it stays valid across the waits
    // and after exampleIndex_ moves on.
    const OnboardingEditExample& example = self->example();

    self->commit(std::nullopt, [&] { self->progress_ = OnboardingEditProgress::reset(); });
    if (!co_await pause(1.1))
        co_return;
    for (int b = 0; b < example.beatCount; ++b) {
        self->commit(Curve::easeOut(0.35), [&] {
            self->progress_.beat = b;
            self->progress_.applying = false;
            self->progress_.revealed = 0;
        });
        if (!co_await pause(hasCut(example, b) ? 1.0 : 0.45))
            co_return;
        self->commit(settle, [&] { self->progress_.applying = true; });
        const int adds = example.addCount(b);
        for (int w = 0; w < adds; ++w) {
            // Ten added words, as in beat 4 of example 0, take 0.2 + 9 × 0.06 = 0.74 seconds to
            // appear.
            if (!co_await pause(w == 0 ? 0.2 : 0.06))
                co_return;
            self->commit(spring(Theme::spring, 0.2), [&] { self->progress_.revealed = w + 1; });
        }
        if (!co_await pause(0.75))
            co_return;
    }
    self->commit(spring(Theme::gentle, 0.3),
                 [&] { self->progress_ = OnboardingEditProgress::settledAt(example.beatCount); });
    if (!co_await pause(1.1))
        co_return;
    self->commit(settle, [&] { self->progress_.replied = true; });
    if (!co_await pause(4.6))
        co_return;
    // Moves on only from the example this run has played.
    if (self->exampleIndex_ != example.id)
        co_return;
    self->commit(settle, [&] {
        // After the last example the story wraps round: (4 + 1) % 5 is 0.
        self->exampleIndex_ = (example.id + 1) % int(OnboardingEditExample::all().size());
        self->progress_ = OnboardingEditProgress::reset();
    });
    // The key changed: the next example's run replaces this one, which ends here.
    self->restart();
}

} // namespace corvelle
