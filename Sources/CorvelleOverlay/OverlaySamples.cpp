/*
 * Holds the fixed texts of one AI rewrite example and assembles them into a Suggestion. Each text
 * is a function-local static, built on the first call and handed out by reference, so code
 * elsewhere can bind to it even while its own globals are being initialized.
 */
#include "CorvelleOverlay/OverlaySamples.h"

#include "CorvelleShared/Text/DiffText.h"

namespace corvelle::OverlaySamples {

const QString& aiDraft() {
    static const QString text =
        QStringList{
            QStringLiteral("Hi team, I hope this email finds you well! I wanted to follow up on the launch "
                           "checklist \u2014"),
            QStringLiteral("it's not just a formality, it's a crucial step toward a seamless release. It's "
                           "worth noting"),
            QStringLiteral(
                "that finalizing it by Thursday would let us leverage the remaining time to fix any issues"),
            QStringLiteral(
                "before Monday's release. QA still needs to sign off. Please don't hesitate to reach out."),
        }
            .join(u' ');
    return text;
}

const QList<TextRange>& aiDraftTells() {
    // Two phrases exist only across the joins in aiDraft: the dash gets its trailing space from
    // the first join, and "It's worth noting that" runs from the second line into the third. A
    // change to the draft's wording or separator has to be matched here.
    static const QList<TextRange> ranges =
        TellRanges::of({QStringLiteral("I hope this email finds you well!"), QStringLiteral(" \u2014 "),
                        QStringLiteral("it's not just a formality, it's"), QStringLiteral("seamless"),
                        QStringLiteral("It's worth noting that"), QStringLiteral("leverage"),
                        QStringLiteral("Please don't hesitate to reach out.")},
                       aiDraft());
    return ranges;
}

const QString& aiRevision() {
    static const QString text = QStringLiteral("Hi team, can we finalize the launch checklist by Thursday? "
                                               "That leaves time to fix any issues before "
                                               "Monday's release. QA still needs to sign off.");
    return text;
}

const QString& aiRationale() {
    static const QString text =
        QStringLiteral("Led with the ask and cut the stock phrases that made it read as AI.");
    return text;
}

Suggestion aiSuggestion() {
    Suggestion suggestion;
    // The tells are ranges of exactly this original, so the two have to be set from the same
    // draft.
    suggestion.original = aiDraft();
    suggestion.revised = aiRevision();
    suggestion.rationale = aiRationale();
    suggestion.tells = aiDraftTells();
    return suggestion;
}

} // namespace corvelle::OverlaySamples
