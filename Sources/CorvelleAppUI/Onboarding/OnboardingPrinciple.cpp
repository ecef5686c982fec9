/*
 * Holds the fixed table of writing principles, each with a number, a title, a short detail and a
 * symbol name. It is data only; the chip draws its title, detail and symbol from an entry.
 */
#include "CorvelleAppUI/Onboarding/OnboardingPrinciple.h"

namespace corvelle {

const QList<OnboardingPrinciple>& OnboardingPrinciple::all() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each id equals the entry's place in the list: keep the two in step when adding or
    // moving one, and keep ids distinct, since the chip also finds its stored picture of the
    // detail by id.
    static const QList<OnboardingPrinciple> principles{
        {0, QStringLiteral("Lead with the ask"),
         QStringLiteral("The request, decision or answer is the first sentence. Context follows."),
         QStringLiteral("arrow.up.to.line")},
        {1, QStringLiteral("Ask directly"),
         QStringLiteral("Tell the reader exactly what to do, and by when if you said so."),
         QStringLiteral("checkmark.circle")},
        {2, QStringLiteral("Say it in fewer words"),
         QStringLiteral("Same meaning in far fewer words. One reason, no backstory, hedging or filler."),
         QStringLiteral("scissors")},
        {3, QStringLiteral("Be concrete"),
         QStringLiteral("Specific nouns, strong verbs, numbers over adjectives."), QStringLiteral("cube")},
        {4, QStringLiteral("One idea per sentence"),
         QStringLiteral("Short sentences, active voice, easy to scan."), QStringLiteral("text.alignleft")},
        {5, QStringLiteral("Confident and kind"),
         QStringLiteral("Respectful without groveling. Firm without edge."), QStringLiteral("hand.raised")},
        {6, QStringLiteral("Sound human"),
         QStringLiteral("No AI tells: stock phrases, canned openers, em dashes, \u201Cit\u2019s not X, "
                        "it\u2019s Y\u201D."),
         QStringLiteral("person.wave.2")},
        {7, QStringLiteral("Error-free"),
         QStringLiteral("Spelling, grammar and punctuation fixed, even when nothing else changes."),
         QStringLiteral("checkmark.seal")},
    };
    return principles;
}

} // namespace corvelle
