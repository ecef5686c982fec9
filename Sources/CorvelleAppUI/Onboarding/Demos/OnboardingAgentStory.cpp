/*
 * Holds the fixed texts and timings of the demonstration and what is derived from them. The texts
 * are constants; the marked ranges, the two diffs and the readability figures are computed from
 * them in function-local statics, so each one pulls in what it needs on first use and callers need
 * no set order. pieces cuts a text into the steps in which it is typed.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"
#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/WordDiff.h"

namespace corvelle {

namespace OnboardingAgentPhases {
std::optional<OnboardingAgentPhase> fromRawValue(int raw) {
    // Checked before the cast, against the last phase: 8 gives replied, 9 and -1 give nothing. A
    // phase added after replied must replace it here.
    if (raw < 0 || raw > int(OnboardingAgentPhase::replied))
        return std::nullopt;
    return OnboardingAgentPhase(raw);
}
} // namespace OnboardingAgentPhases

namespace OnboardingAgentStory {

const QList<Row>& script() {
    using P = OnboardingAgentPhase;
    // The holds add up to 14.7 seconds a loop, not counting the typing.
    static const QList<Row> rows{{P::idle, 0.7},       {P::prompting, 0.5}, {P::drafting, 0.9},
                                 {P::sending, 1.0},    {P::caught, 1.6},    {P::polishing, 3.2},
                                 {P::delivering, 0.8}, {P::delivered, 2.2}, {P::replied, 3.8}};
    return rows;
}

const QString& prompt() {
    static const QString text =
        QStringLiteral("Tell #launch the vendor review moved to Friday and ask Tobin to confirm");
    return text;
}

const QString& draft() {
    static const QString text = QStringLiteral("Hi team! I hope this message finds you well. I wanted to "
                                               "circle back on the vendor review \u2014 it's "
                                               "moving to Friday so we can delve into finance's numbers "
                                               "first. Tobin, could you confirm that works? Let "
                                               "me know if you have any questions!");
    return text;
}

const QString& polished() {
    static const QString text =
        QStringLiteral("Hi team, the vendor review is moving to Friday so we can go "
                       "through finance's numbers first. Tobin, could you confirm that "
                       "works?");
    return text;
}

const QStringList& tellPhrases() {
    // These are looked up in the draft, so a change to the draft's wording must be matched here,
    // down to the spaces around the dash.
    static const QStringList phrases{QStringLiteral("I hope this message finds you well."),
                                     QStringLiteral(" \u2014 "), QStringLiteral("delve"),
                                     QStringLiteral("Let me know if you have any questions!")};
    return phrases;
}

const QList<TextRange>& draftTells() {
    // The derived values depend on one another in one direction: phrases and draft, then ranges,
    // then diffs. A static that led back to itself would break its own first use.
    static const QList<TextRange> ranges = TellRanges::of(tellPhrases(), draft());
    return ranges;
}

const OnboardingTellDiff& tells() {
    static const OnboardingTellDiff value(draft(), draft(), draftTells());
    return value;
}

const OnboardingTellDiff& diff() {
    static const OnboardingTellDiff value(draft(), polished(), draftTells());
    return value;
}

const Readability& readability() {
    static const Readability value(WordDiff::wordCount(draft()), WordDiff::wordCount(polished()));
    return value;
}

QList<int> pieces(const QString& text, bool byWord) {
    QList<int> chunks;
    const QStringList characters = OnboardingCharacters::of(text);
    if (!byWord) {
        chunks.fill(1, characters.size());
        return chunks;
    }
    int current = 0;
    bool previousWasSpace = false;
    for (const QString& character : characters) {
        const bool isSpace = !character.isEmpty() && character.front().isSpace();
        // A chunk ends where a word starts after white space: "Hi team" gives 3 and 4, and "  a b"
        // gives 2, 2 and 1. The lengths add up to the text's character count, and an empty text
        // gives no chunks.
        if (!isSpace && previousWasSpace) {
            chunks.append(current);
            current = 0;
        }
        ++current;
        previousWasSpace = isSpace;
    }
    if (current > 0)
        chunks.append(current);
    return chunks;
}

} // namespace OnboardingAgentStory
} // namespace corvelle
