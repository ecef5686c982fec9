/*
 * Runs the agent demonstration as one endless coroutine over the story's script: wait out the
 * current row, step to the next, commit its phase with that phase's curve, then type text or raise
 * the burst count if the phase calls for it. State changes in the loop go through commit(), so a
 * phase change carries its curve while typed characters carry none. A cancelled token or a pause
 * that reports false ends the coroutine.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsTimeline.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"

namespace corvelle {

const QList<OnboardingCaption>& OnboardingAgentsTimeline::captions() {
    static const QList<OnboardingCaption> list{
        {QStringLiteral("terminal"), QStringLiteral("Your AI drafts a message")},
        {QStringLiteral("sparkle"), QStringLiteral("Corvelle polishes it before it\u2019s sent")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("It lands short and clear")},
    };
    return list;
}

// Compares phases by their order in the enum, so the phases must stay declared in story order; one
// inserted before polishing also falls under an earlier caption. The results index the list in
// captions().
int OnboardingAgentsTimeline::captionIndex(OnboardingAgentPhase phase) {
    if (phase <= OnboardingAgentPhase::sending)
        return 0;
    if (phase <= OnboardingAgentPhase::polishing)
        return 1;
    return 2;
}

Curve OnboardingAgentsTimeline::animation(OnboardingAgentPhase phase) {
    using P = OnboardingAgentPhase;
    switch (phase) {
    case P::idle:
        return Curve::easeOut(0.3);
    case P::sending:
    case P::delivering:
        return Curve::easeInOut(0.8).orUnderReduceMotion(Curve::easeInOut(0.3));
    case P::caught:
        return spring(Spring{0.48, 0.74, 0}, 0.3);
    default:
        return spring(Theme::spring, 0.3);
    }
}

OnboardingAgentsTimeline::OnboardingAgentsTimeline(OnboardingAgentPhase phase, QObject* parent)
    : OnboardingDemoTimeline(parent), phase_(phase) {
    // A page pinned past idle has no typing loop behind it, so both counts start at the full
    // length, measured in the characters OnboardingCharacters splits out.
    if (phase != OnboardingAgentPhase::idle) {
        promptCount_ = int(OnboardingCharacters::of(OnboardingAgentStory::prompt()).size());
        draftCount_ = int(OnboardingCharacters::of(OnboardingAgentStory::draft()).size());
    }
}

OnboardingAgentsTimeline::~OnboardingAgentsTimeline() = default;

void OnboardingAgentsTimeline::play(const CancellationToken& token) {
    run(this, token);
}

QCoro::Task<> OnboardingAgentsTimeline::run(QPointer<OnboardingAgentsTimeline> self,
                                            CancellationToken token) {
    // Captures the coroutine's own parameters by reference, which works because they are passed by
    // value and live in its frame. The loop uses self right after a true result, so it relies on
    // false once the timeline is gone.
    auto pause = [&](double seconds) { return OnboardingDemoTimeline::pause(self.data(), seconds, token); };
    if (token.isCancelled() || !self)
        co_return;
    const QList<OnboardingAgentStory::Row>& rows = OnboardingAgentStory::script();
    qsizetype row = 0;
    self->commit(animation(OnboardingAgentPhase::idle), [&] {
        self->phase_ = OnboardingAgentPhase::idle;
        self->promptCount_ = 0;
        self->draftCount_ = 0;
    });
    // Seeded once per run and kept outside the loop: each run types with the same rhythm, while
    // later rounds continue the sequence.
    OnboardingSeededGenerator generator(seed);
    const QList<int> promptChunks = OnboardingAgentStory::pieces(OnboardingAgentStory::prompt(), false);
    const QList<int> draftChunks = OnboardingAgentStory::pieces(OnboardingAgentStory::draft(), true);

    for (;;) {
        // The hold belongs to the row already on show. For a typing phase it therefore starts
        // after the last chunk, on top of the typing time.
        if (!co_await pause(rows[row].hold))
            co_return;
        if (row == rows.size() - 1) {
            if (token.isCancelled())
                co_return;
            row = 0;
        } else {
            ++row;
        }
        const OnboardingAgentPhase phase = rows[row].phase;
        self->commit(animation(phase), [&] {
            self->phase_ = phase;
            // The typing below only adds to the counts, so without this reset a second round would
            // count on from the full text.
            if (phase == OnboardingAgentPhase::idle) {
                self->promptCount_ = 0;
                self->draftCount_ = 0;
            }
        });
        switch (phase) {
        case OnboardingAgentPhase::prompting:
            for (int chunk : promptChunks) {
                self->commit(std::nullopt, [&] { self->promptCount_ += chunk; });
                if (!co_await pause(0.03 + 0.045 * generator.next()))
                    co_return;
            }
            break;
        case OnboardingAgentPhase::drafting:
            for (int chunk : draftChunks) {
                self->commit(std::nullopt, [&] { self->draftCount_ += chunk; });
                if (!co_await pause(0.03 + 0.03 * generator.next()))
                    co_return;
            }
            break;
        case OnboardingAgentPhase::delivering:
            // A count rather than a flag, so that each delivery yields a new value.
            self->commit(std::nullopt, [&] { ++self->burst_; });
            break;
        default:
            break;
        }
    }
}

} // namespace corvelle
