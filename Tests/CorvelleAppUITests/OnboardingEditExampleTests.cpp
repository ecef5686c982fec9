#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/OnboardingTellDiff.h"

#include <QSet>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Kind = OnboardingEditSegment::Kind;

QStringList tellWords(const OnboardingEditExample& example) {
    QStringList words;
    for (const auto& token : example.tokens)
        if (token.isTell)
            words.append(token.text);
    return words;
}

TEST(OnboardingEditExample, TheFiveExamplesAndWhatTheyDerive) {
    struct Case {
        const char16_t* label;
        int beatCount;
        qsizetype wordsBefore, wordsAfter;
        qsizetype tokens;
        QStringList tellWords;
    };
    const std::vector<Case> cases = {
        {u"Manager", 5, 50, 17, 62, {}},
        {u"AI draft", 5, 45, 19, 59,
         QString::fromUtf16(
             u"I hope this email finds you well. It’s worth noting that plays a pivotal role — "
             u"invaluable. Don’t hesitate to reach out")
             .split(' ')},
        {u"Client", 5, 59, 21, 74, QString("I hope this email finds you well.").split(' ')},
        {u"Professor", 3, 55, 26, 67, {}},
        {u"Team", 5, 46, 17, 59, {}},
    };
    const auto& all = OnboardingEditExample::all();
    ASSERT_EQ(all.size(), 5);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const auto& example = all[k];
        const Case& c = cases[std::size_t(k)];
        EXPECT_EQ(example.id, k);
        EXPECT_EQ(example.label, QString::fromUtf16(c.label));
        EXPECT_EQ(example.beatCount, c.beatCount);
        EXPECT_EQ(example.readability, Readability(c.wordsBefore, c.wordsAfter));
        EXPECT_EQ(example.tokens.size(), c.tokens);
        EXPECT_EQ(tellWords(example), c.tellWords);
        // Token ids are unique and tells never sit on added words.
        QSet<int> ids;
        for (const auto& token : example.tokens) {
            ids.insert(token.id);
            if (token.kind == Kind::add) {
                EXPECT_FALSE(token.isTell);
            }
        }
        EXPECT_EQ(ids.size(), example.tokens.size());
    }
    EXPECT_EQ(all[4].situation, "the update to the whole team");
    EXPECT_EQ(all[1].reply.text, QString::fromUtf16(u"Yes. You’ll have my notes by Thursday."));
    EXPECT_EQ(all[4].reply.from, "Helga Castell");
}

TEST(OnboardingEditExample, DraftAndRewriteAreTheSegmentsJoined) {
    const auto& manager = OnboardingEditExample::all()[0];
    EXPECT_EQ(manager.original,
              QString::fromUtf16(
                  u"Hey, sorry to bother you, I just wanted to quickly check in about the launch deck. "
                  u"I think I might need a bit more time because the pricing numbers from finance "
                  u"still haven’t come in yet, so would it maybe be okay if I sent it Thursday "
                  u"instead of Tuesday?"));
    EXPECT_EQ(manager.revised, QString::fromUtf16(u"Can I send the launch deck Thursday instead of Tuesday? "
                                                  u"Finance’s pricing numbers haven’t come in yet."));
    // The draft keeps its typo; the last beat fixes it.
    const auto& team = OnboardingEditExample::all()[4];
    EXPECT_TRUE(team.original.contains(" lauch "));
    EXPECT_TRUE(team.revised.contains(" launch "));
}

TEST(OnboardingEditExample, AddedWordsAreNumberedPerBeatAcrossSegments) {
    const auto& manager = OnboardingEditExample::all()[0];
    QList<int> beat4;
    for (const auto& token : manager.tokens)
        if (token.kind == Kind::add && token.beat == 4)
            beat4.append(token.orderInBeat);
    EXPECT_EQ(beat4, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(manager.addCount(4), 10);
    EXPECT_EQ(manager.addCount(0), 0);

    const auto& draft = OnboardingEditExample::all()[1];
    QList<int> beat1;
    for (const auto& token : draft.tokens)
        if (token.kind == Kind::add && token.beat == 1)
            beat1.append(token.orderInBeat);
    EXPECT_EQ(beat1, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(draft.principles(0), (std::set<int>{2, 6}));
    EXPECT_TRUE(draft.principles(7).empty());
    EXPECT_EQ(draft.addCount(7), 0);

    // The second word of the fourth segment; the last words of segments are flagged.
    EXPECT_EQ(manager.tokens[27].id, 3001);
    EXPECT_EQ(manager.tokens[27].text, "think");
    EXPECT_TRUE(manager.tokens[9].isLastInSegment); // "Tuesday?"
    EXPECT_FALSE(manager.tokens[10].isLastInSegment);
}

TEST(OnboardingEditExample, EdgeCasesOfBuilding) {
    const OnboardingEditExample empty(9, "", "", "", "", {}, {}, {});
    EXPECT_EQ(empty.original, "");
    EXPECT_EQ(empty.revised, "");
    EXPECT_EQ(empty.readability, Readability(0, 0));
    EXPECT_EQ(empty.beatCount, 1);
    EXPECT_TRUE(empty.tokens.isEmpty());

    const OnboardingEditExample kept(9, "", "", "", "", {},
                                     {{Kind::keep, "one  two", 0, {}}, {Kind::keep, "three", 0, {}}}, {});
    EXPECT_EQ(kept.original, kept.revised);
    EXPECT_EQ(kept.beatCount, 1);
    // Two spaces give no empty word; ids count only real words.
    ASSERT_EQ(kept.tokens.size(), 3);
    EXPECT_EQ(kept.tokens[1].id, 1);
    EXPECT_EQ(kept.tokens[1].text, "two");
    EXPECT_EQ(kept.tokens[2].id, 1000);

    // "zebra" is not found after "beta", so it is skipped; "gamma" is still searched after "beta".
    const OnboardingEditExample skipping(9, "", "", "", "", {}, {{Kind::keep, "alpha beta gamma", 0, {}}},
                                         {"beta", "zebra", "gamma", "alpha"});
    EXPECT_EQ(tellWords(skipping), (QStringList{"beta", "gamma"}));
}

TEST(OnboardingTellDiff, RunsSplitAtTellsWithASpacerBetweenTouchingChanges) {
    // The middle word replaced, a tell on it.
    const OnboardingTellDiff replaced("one two three", "one four three", {{4, 3}});
    QStringList texts;
    for (const auto& run : replaced.runs)
        texts.append(run.text);
    EXPECT_EQ(texts.join('|'), "one |two| |four| three");
    ASSERT_EQ(replaced.runs.size(), 5);
    EXPECT_EQ(replaced.runs[1], (OnboardingTellDiff::Run{"two", DiffSegment::Kind::removed, true, false}));
    EXPECT_EQ(replaced.runs[2], (OnboardingTellDiff::Run{" ", DiffSegment::Kind::inserted, false, true}));
    EXPECT_EQ(replaced.runs[3], (OnboardingTellDiff::Run{"four", DiffSegment::Kind::inserted, false, false}));

    // Against itself every run is kept; a range past the end marks nothing.
    const OnboardingTellDiff same("alpha beta gamma", "alpha beta gamma", {{6, 4}, {40, 3}});
    ASSERT_EQ(same.runs.size(), 3);
    for (const auto& run : same.runs)
        EXPECT_EQ(run.kind, DiffSegment::Kind::equal);
    EXPECT_EQ(same.runs[1], (OnboardingTellDiff::Run{"beta", DiffSegment::Kind::equal, true, false}));

    // A range listed after a later one applies only to what is left of the segment.
    const OnboardingTellDiff outOfOrder("alpha beta gamma", "alpha beta gamma", {{11, 5}, {0, 5}});
    EXPECT_EQ(outOfOrder.runs.size(), 2);
    EXPECT_FALSE(outOfOrder.runs[0].isTell);
    EXPECT_TRUE(outOfOrder.runs[1].isTell);
}

using Style = OnboardingDiffWord::Style;
using Chip = OnboardingPrincipleChip::State;
using BeforeAfter = OnboardingBeforeAfterTimeline;

QString shown(const QList<OnboardingEditWord>& words) {
    QStringList texts;
    for (const auto& word : words)
        texts.append(word.token.text);
    return texts.join(' ');
}

TEST(OnboardingBeforeAfterFrames, WordsShownAndTheirLooksThroughABeat) {
    const auto& manager = OnboardingEditExample::all()[0];
    // The first frame is the draft, every word plain.
    const auto draft = BeforeAfter::visibleWords(manager, OnboardingEditProgress::reset());
    EXPECT_EQ(shown(draft), manager.original);
    for (const auto& word : draft)
        EXPECT_EQ(word.style, Style::plain);

    // Beat 2 marked: its cut words red and struck, the other cuts still plain, beat 1's gone.
    const auto marked = BeforeAfter::visibleWords(manager, {2, false, 0, false, false});
    EXPECT_EQ(shown(marked),
              QString::fromUtf16(u"pricing numbers from finance still haven’t come in yet, so would it "
                                 u"maybe be okay if I sent it Thursday instead of Tuesday?"));
    EXPECT_EQ(marked[2].style, Style::marked); // "from"
    EXPECT_EQ(marked[7].style, Style::plain);  // "yet," (beat 3)
    // Applying, one word revealed: the cuts have gone and "Finance’s" shows, tinted.
    const auto applied = BeforeAfter::visibleWords(manager, {2, true, 1, false, false});
    EXPECT_EQ(applied.front().token.text, QString::fromUtf16(u"Finance’s"));
    EXPECT_EQ(applied.front().style, Style::inserted);
    EXPECT_FALSE(shown(applied).contains("finance still"));
    // Beat 4 half revealed: five of its ten words, earlier additions still tinted.
    const auto half = BeforeAfter::visibleWords(manager, {4, true, 5, false, false});
    EXPECT_TRUE(shown(half).startsWith("Can I send the launch Finance’s"));
    // Settled: the rewrite, every word plain.
    const auto settled = BeforeAfter::visibleWords(manager, OnboardingEditProgress::settledAt(5));
    EXPECT_EQ(shown(settled), manager.revised);
    for (const auto& word : settled)
        EXPECT_EQ(word.style, Style::plain);
}

TEST(OnboardingBeforeAfterFrames, TellBandsJoinAcrossVisibleNeighbours) {
    const auto& client = OnboardingEditExample::all()[2];
    // "Hi Osric, I hope this email finds you well. I wanted…": the tell's seven words join up.
    const auto draft = BeforeAfter::visibleWords(client, OnboardingEditProgress::reset());
    EXPECT_FALSE(draft[2].tellJoinsPrevious); // "I", after "Osric,"
    EXPECT_TRUE(draft[2].tellJoinsNext);
    EXPECT_TRUE(draft[8].tellJoinsPrevious); // "well."
    EXPECT_FALSE(draft[8].tellJoinsNext);
    // Marked in beat 0, the tell words no longer join: a marked word has no band.
    const auto marked = BeforeAfter::visibleWords(client, {0, false, 0, false, false});
    EXPECT_EQ(marked[2].style, Style::marked);
    EXPECT_FALSE(marked[3].tellJoinsPrevious);
}

TEST(OnboardingBeforeAfterFrames, ChipStatesFollowTheBeats) {
    const auto& draft = OnboardingEditExample::all()[1]; // beats: 0 {6,2}, 1 {6,3}, 2 {6,3}, 3 {0,1}, 4 {6,2}
    struct Case {
        OnboardingEditProgress progress;
        std::array<Chip, 8> chips;
    };
    const Chip i = Chip::idle, a = Chip::active, d = Chip::applied;
    const std::vector<Case> cases = {
        {OnboardingEditProgress::reset(), {i, i, i, i, i, i, i, i}},
        {{0, false, 0, false, false}, {i, i, a, i, i, i, a, i}},
        {{1, true, 2, false, false}, {i, i, d, a, i, i, a, i}},
        {{3, false, 0, false, false}, {a, a, d, d, i, i, d, i}},
        {OnboardingEditProgress::settledAt(5), {d, d, d, d, i, i, d, i}},
    };
    for (const Case& c : cases)
        for (int id = 0; id < 8; ++id)
            EXPECT_EQ(BeforeAfter::chipState(id, draft, c.progress), c.chips[std::size_t(id)])
                << "beat " << c.progress.beat << " principle " << id;
}

} // namespace
} // namespace corvelle
