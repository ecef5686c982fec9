/*
 * Holds the example messages as ordered segments that are kept, cut or added, and derives the rest
 * from them. The constructor joins the segments into the draft and the final text, counts the
 * beats, and splits everything into word tokens that carry their beat, their order and whether
 * they touch a tell. List order is the place in the text, while the beat is the moment of the
 * edit, so the two may run in different directions. The timeline reads the tokens, addCount() and
 * principles() to pace and colour the edit.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"

#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <algorithm>
#include <map>

namespace corvelle {

namespace {

using Kind = OnboardingEditSegment::Kind;

// Skipping additions gives the draft, skipping cuts the final text. The pieces are joined by
// single spaces, which tokensOf() relies on when it looks for the draft's words in order.
QString joined(const QList<OnboardingEditSegment>& segments, Kind skipped) {
    QStringList parts;
    for (const auto& segment : segments)
        if (segment.kind != skipped)
            parts.append(segment.text);
    return parts.join(QLatin1Char(' '));
}

// Words of a segment: its text split on single spaces, empty pieces dropped.
QStringList words(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Kept text belongs to no beat; its 0 is a filler that leaves the beat count alone, and
// principles() passes over kept segments.
OnboardingEditSegment keep(const char16_t* text) {
    return {Kind::keep, QString::fromUtf16(text), 0, {}};
}
OnboardingEditSegment cut(const char16_t* text, int beat, QList<int> principles) {
    return {Kind::cut, QString::fromUtf16(text), beat, std::move(principles)};
}
OnboardingEditSegment add(const char16_t* text, int beat, QList<int> principles) {
    return {Kind::add, QString::fromUtf16(text), beat, std::move(principles)};
}

// Each id must equal its place in the list: the timeline indexes the list with exampleIndex_ but
// compares it with the id and computes the next index from it.
QList<OnboardingEditExample> makeAll() {
    QList<OnboardingEditExample> examples;
    // The opening question stands first in the text yet arrives last, in beat 4. That beat has no
    // cut, so the timeline gives it the shorter wait before its words appear.
    examples.append(OnboardingEditExample(
        0, QStringLiteral("Manager"), QStringLiteral("the ask to your manager"),
        QStringLiteral("Tobin Varga"), QStringLiteral("Direct message · your manager"),
        {QStringLiteral("Tobin Varga"), QStringLiteral("Thursday works. Thanks for telling me early.")},
        {
            add(u"Can I send the launch deck Thursday instead of Tuesday?", 4, {0, 1}),
            cut(u"Hey, sorry to bother you,", 0, {5}),
            cut(u"I just wanted to quickly check in about the launch deck.", 1, {2}),
            cut(u"I think I might need a bit more time because the", 1, {2}),
            add(u"Finance’s", 2, {3}),
            keep(u"pricing numbers"),
            cut(u"from finance still", 2, {3}),
            keep(u"haven’t come in"),
            cut(u"yet, so would it maybe be okay if I sent it Thursday instead of Tuesday?", 3, {4}),
            add(u"yet.", 3, {4}),
        },
        {}));
    // The tells stand letter for letter in the draft. The one made of a dash between spaces
    // crosses a seam: the dash ends a cut, and its second space exists only because joined() puts
    // one before the next segment.
    examples.append(OnboardingEditExample(
        1, QStringLiteral("AI draft"), QStringLiteral("the email your AI drafted"),
        QStringLiteral("Ines Valko"), QStringLiteral("Email · drafted with AI"),
        {QStringLiteral("Ines Valko"), QStringLiteral("Yes. You’ll have my notes by Thursday.")},
        {
            keep(u"Hi Ines,"),
            cut(u"I hope this email finds you well.", 0, {6, 2}),
            add(u"could you review the Q3 roadmap by Friday?", 3, {0, 1}),
            cut(u"It’s worth noting that the Q3 roadmap plays a pivotal role in our planning —", 1, {6}),
            add(u"Our planning depends on it,", 1, {3}),
            keep(u"so your feedback"),
            cut(u"is invaluable.", 2, {6}),
            add(u"matters.", 2, {3}),
            cut(u"Could you review it by Friday?", 3, {0}),
            cut(u"Don’t hesitate to reach out if you have any questions!", 4, {6, 2}),
        },
        {QStringLiteral("I hope this email finds you well."), QStringLiteral("It’s worth noting that"),
         QStringLiteral("plays a pivotal role"), QStringLiteral(" — "), QStringLiteral("invaluable"),
         QStringLiteral("Don’t hesitate to reach out")}));
    // Adjacent literals are glued together as they stand, so each piece of a long sentence has to
    // bring its own space at the break.
    examples.append(OnboardingEditExample(
        2, QStringLiteral("Client"), QStringLiteral("the overdue invoice"), QStringLiteral("Osric Fenn"),
        QStringLiteral("Re: March invoice"),
        {QStringLiteral("Osric Fenn"), QStringLiteral("Received. It’s in Friday’s payment run.")},
        {
            keep(u"Hi Osric,"),
            cut(u"I hope this email finds you well.", 0, {6, 2}),
            add(u"when will the March invoice be paid?", 3, {0, 1}),
            cut(u"I wanted to follow up on my previous email regarding the invoice from March, as I’m not "
                u"sure "
                u"whether it was received.",
                1, {2}),
            cut(u"We were wondering if there’s any update on when the payment might be processed, since it’s",
                2, {3}),
            add(u"It’s", 2, {4}),
            keep(u"now 30 days overdue."),
            cut(u"Please let me know at your earliest convenience.", 4, {5}),
            add(u"Could you also confirm you received it?", 4, {1}),
        },
        {QStringLiteral("I hope this email finds you well.")}));
    // Three beats only, and beat 2 has two additions far apart in the text: the eleven words of
    // the question are revealed first, then "work." at the end.
    examples.append(OnboardingEditExample(
        3, QStringLiteral("Professor"), QStringLiteral("the email to your professor"),
        QStringLiteral("Prof. Ruth Imberg"), QStringLiteral("Email · your professor"),
        {QStringLiteral("Prof. Ruth Imberg"), QStringLiteral("Monday is fine. Feel better.")},
        {
            keep(u"Dear Professor Imberg,"),
            add(u"could I hand in the essay on Monday instead of Friday?", 2, {0, 1}),
            cut(u"sorry to bother you, I know you’re very busy.", 0, {5}),
            cut(u"I’m writing because things have been kind of hectic lately and", 1, {2}),
            keep(u"I had the flu last week and lost three days of"),
            cut(u"work, so I was wondering if it would maybe be possible to hand in the essay on Monday "
                u"instead of "
                u"Friday?",
                2, {4}),
            add(u"work.", 2, {4}),
        },
        {}));
    // Beat 0 only cuts, so no word is revealed in it and the timeline goes straight on to its
    // closing wait.
    examples.append(OnboardingEditExample(
        4, QStringLiteral("Team"), QStringLiteral("the update to the whole team"),
        QStringLiteral("#mobile-team"), QStringLiteral("Channel · 14 members"),
        {QStringLiteral("Helga Castell"), QStringLiteral("Clear. I’ll move QA to next sprint.")},
        {
            cut(u"So basically after a lot of back and forth with the team, we’ve kind of decided that", 0,
                {2}),
            cut(u"we’re probably going to push", 1, {5}),
            add(u"We’re moving", 1, {0, 5}),
            keep(u"the beta"),
            // The draft's typo, corrected by the last beat.
            cut(u"lauch", 4, {7}),
            add(u"launch", 4, {7}),
            keep(u"to next"),
            cut(u"sprint, mainly because there are", 2, {4}),
            add(u"sprint.", 2, {4}),
            cut(u"still a few bugs in checkout that we really don’t feel great about shipping.", 3, {3}),
            add(u"Checkout still has bugs we’re not ready to ship.", 3, {3}),
        },
        {}));
    return examples;
}

} // namespace

// In the body the bare names segments and tells mean the parameters, which have been moved from by
// then; the members need this->.
OnboardingEditExample::OnboardingEditExample(int id, QString label, QString situation, QString recipient,
                                             QString channel, OnboardingReply reply,
                                             QList<OnboardingEditSegment> segments, QStringList tells)
    : id(id), label(std::move(label)), situation(std::move(situation)), recipient(std::move(recipient)),
      channel(std::move(channel)), reply(std::move(reply)), segments(std::move(segments)),
      tells(std::move(tells)) {
    // Must come first, as the word counts and the tokens are both worked out from the draft.
    original = joined(this->segments, Kind::add);
    revised = joined(this->segments, Kind::cut);
    readability = Readability(WordDiff::wordCount(original), WordDiff::wordCount(revised));
    int largestBeat = 0;
    for (const auto& segment : this->segments)
        largestBeat = std::max(largestBeat, segment.beat);
    // Beats count from 0, so a largest beat of 4 makes five. A number left unused in between would
    // still play as an empty beat.
    beatCount = largestBeat + 1;
    tokens = tokensOf(this->segments, original, TellRanges::of(this->tells, original));
}

// Built on the first call and kept until the program ends, so a reference to an example can be
// held across the timeline's waits.
const QList<OnboardingEditExample>& OnboardingEditExample::all() {
    static const QList<OnboardingEditExample> examples = makeAll();
    return examples;
}

// The set merges principles shared by several segments: beat 2 of example 3 names 0 and 1 once and
// 4 twice, and gives {0, 1, 4}.
std::set<int> OnboardingEditExample::principles(int beat) const {
    std::set<int> result;
    for (const auto& segment : segments)
        if (segment.kind != Kind::keep && segment.beat == beat)
            result.insert(segment.principles.begin(), segment.principles.end());
    return result;
}

// Counts words with the same split as tokensOf(), so the timeline's reveal count ends exactly one
// above the highest orderInBeat. Beat 2 of example 3 gives 11 + 1 = 12.
int OnboardingEditExample::addCount(int beat) const {
    int count = 0;
    for (const auto& segment : segments)
        if (segment.kind == Kind::add && segment.beat == beat)
            count += int(words(segment.text).size());
    return count;
}

// Turns the segments into one token per word, in text order. Cut and kept words are also located
// in the draft to see whether a tell covers them; additions are not part of the draft, so they are
// never tells.
QList<OnboardingEditToken> OnboardingEditExample::tokensOf(const QList<OnboardingEditSegment>& segments,
                                                           const QString& original,
                                                           const QList<TextRange>& tells) {
    QList<OnboardingEditToken> result;
    qsizetype cursor = 0;
    // Additions are numbered per beat across segments: in beat 2 of example 3 the question takes 0
    // to 10 and "work." takes 11.
    std::map<int, int> addsSeen;
    for (int s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        const QStringList pieces = words(segment.text);
        for (int w = 0; w < pieces.size(); ++w) {
            OnboardingEditToken token;
            // The third word of segment 4 gets 4002. Ids stay distinct as long as a segment has at
            // most 1000 words, and they do not depend on what is visible.
            token.id = s * 1000 + w;
            token.text = pieces[w];
            token.kind = segment.kind;
            token.beat = segment.beat;
            token.isLastInSegment = w == pieces.size() - 1;
            if (segment.kind == Kind::add) {
                // Taken before the increment, so the first addition of a beat has order 0 and
                // shows once one word is revealed.
                token.orderInBeat = addsSeen[segment.beat]++;
            } else if (const qsizetype found = original.indexOf(pieces[w], cursor, Qt::CaseSensitive);
                       found >= 0) {
                const qsizetype end = found + pieces[w].size();
                // Any overlap is enough: a range over "invaluable" also marks the token
                // "invaluable." with its full stop. Merely touching is not: a word ending at 18
                // and a tell starting at 18 overlap by 0.
                token.isTell = std::any_of(tells.begin(), tells.end(), [&](const TextRange& tell) {
                    return std::min(end, tell.end()) - std::max(found, tell.location) > 0;
                });
                // The next search starts after this word, so a repeated word such as "the" is
                // matched to its own occurrence and not to an earlier one.
                cursor = end;
            }
            result.append(token);
        }
    }
    return result;
}

} // namespace corvelle
