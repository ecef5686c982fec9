/*
 * Pins the timing and texts of two scripted typing demos to exact numbers, so a change in the
 * random sequence, in the order of draws or in the wording fails here. Two helpers replay a pass
 * of each demo as waits in whole milliseconds, drawing from a generator passed by reference, so a
 * second call continues where the first stopped. The expected lists therefore hold only for a
 * given seed and order of calls. The remaining tests replay the live script into its draft and
 * check texts, marked ranges and chunks without a generator.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingSeededGenerator.h"
#include "CorvelleShared/Text/DiffText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

namespace corvelle {
namespace {

using Live = OnboardingLiveDemoTimeline;

// A wait as the pause takes it: whole milliseconds, the fraction dropped.
int milliseconds(double seconds) {
    return int(std::trunc(seconds * 1000));
}

// The waits of one pass of the live script: every typed character's, every deletion's and the
// pauses, in order.
std::vector<int> liveScriptWaits(OnboardingSeededGenerator& generator, int* characterTotal = nullptr) {
    // Only typed characters are given the generator. Deletions and pauses have fixed waits, so
    // adding one leaves the typing waits after it unchanged, while adding a character shifts the
    // sequence for everything typed later.
    std::vector<int> waits;
    int characters = 0;
    for (const auto& entry : Live::script()) {
        if (const auto* type = std::get_if<Live::Type>(&entry)) {
            for (const QString& c : OnboardingCharacters::of(type->text)) {
                waits.push_back(milliseconds(Live::typingWait(c, generator)));
                // Despite its name this sums milliseconds, not a number of characters, and it
                // leaves out deletions and pauses.
                characters += waits.back();
            }
        } else if (const auto* deletion = std::get_if<Live::Delete>(&entry)) {
            for (int k = 0; k < deletion->count; ++k)
                waits.push_back(milliseconds(0.11));
        } else {
            // The last alternative is taken without a test: an entry that is not a Pause makes
            // std::get throw, which fails the test instead of skipping the entry.
            waits.push_back(milliseconds(std::get<Live::Pause>(entry).seconds));
        }
    }
    if (characterTotal)
        *characterTotal = characters;
    return waits;
}

TEST(OnboardingSeededGenerator, TheSameSeedGivesTheSameNumbers) {
    OnboardingSeededGenerator a(42), b(42), c(43);
    for (int k = 0; k < 100; ++k) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        // Each generator is advanced once per turn, so the three stay at the same position and the
        // comparison is between draws of equal rank.
        EXPECT_NE(x, c.next());
    }
    // One step of the state, worked out by hand: s × 6364136223846793005 + 1442695040888963407.
    OnboardingSeededGenerator one(1);
    // With a state of 1 the product is the multiplier itself, so the expected state is a plain
    // sum, 7806831264735756412, which still fits in 64 bits.
    one.next();
    EXPECT_EQ(one.state(), 6364136223846793005ULL + 1442695040888963407ULL);
}

TEST(OnboardingTypingRhythm, LiveDemoFirstAndSecondPass) {
    OnboardingSeededGenerator generator(Live::seed);
    int characters = 0;
    const std::vector<int> first = liveScriptWaits(generator, &characters);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 6),
              (std::vector<int>{70, 35, 40, 302, 93, 137}));
    EXPECT_EQ(characters, 16308);
    // The 1020 ms above the typing total of 16308 are the deletions and pauses.
    EXPECT_EQ(std::accumulate(first.begin(), first.end(), 0), 17328);

    // The generator carries on into the next pass.
    const std::vector<int> second = liveScriptWaits(generator);
    EXPECT_EQ(std::vector<int>(second.begin(), second.begin() + 5), (std::vector<int>{37, 50, 42, 58, 45}));

    // A fresh seed gives the first pass again.
    OnboardingSeededGenerator again(Live::seed);
    EXPECT_EQ(liveScriptWaits(again), first);
}

TEST(OnboardingTypingRhythm, WaitsByKindOfCharacter) {
    // Which draws a character makes and the span of its wait.
    struct Case {
        const char16_t* character;
        int draws;
        int shortest, longest; // ms, without the rare hesitation
    };
    const std::vector<Case> cases = {
        {u"a", 2, 35, 95},   {u" ", 3, 55, 185}, {u",", 3, 185, 395}, {u"?", 3, 185, 395},
        {u".", 3, 185, 395}, {u"!", 2, 35, 95},  {u"'", 2, 35, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.character).toStdString());
        for (std::uint64_t seed = 1; seed < 200; ++seed) {
            // The second generator starts from the same seed and is stepped by hand. Equal states
            // afterwards show how many draws the wait used, which matters because one draw more or
            // less would shift the waits of all later characters.
            OnboardingSeededGenerator generator(seed), counter(seed);
            const int wait = milliseconds(Live::typingWait(QString::fromUtf16(c.character), generator));
            for (int k = 0; k < c.draws; ++k)
                counter.next();
            EXPECT_EQ(generator.state(), counter.state());
            // A hesitation adds 250 ms. Each span is narrower than that, so a plain wait cannot
            // reach shortest + 250: for "a" the limit is 285, so 300 is read as 50 plus a
            // hesitation, while 95 stays as it is.
            const int withoutHesitation = wait >= c.shortest + 250 ? wait - 250 : wait;
            EXPECT_GE(withoutHesitation, c.shortest);
            EXPECT_LE(withoutHesitation, c.longest);
        }
    }
}

// The agent demo's waits: one draw per chunk, 30 to 74 ms a prompt character, 30 to 59 ms a
// draft chunk.
std::pair<std::vector<int>, std::vector<int>> agentPassWaits(OnboardingSeededGenerator& generator) {
    std::vector<int> prompt, draft;
    for (int k = 0; k < OnboardingAgentStory::pieces(OnboardingAgentStory::prompt(), false).size(); ++k)
        prompt.push_back(milliseconds(0.03 + 0.045 * generator.next()));
    // The draft draws from where the prompt stopped, so swapping the two loops would change both
    // lists. Only the number of chunks counts here, not their lengths.
    for (int k = 0; k < OnboardingAgentStory::pieces(OnboardingAgentStory::draft(), true).size(); ++k)
        draft.push_back(milliseconds(0.03 + 0.03 * generator.next()));
    return {prompt, draft};
}

TEST(OnboardingTypingRhythm, AgentDemoFirstAndSecondPass) {
    OnboardingSeededGenerator generator(OnboardingAgentsTimeline::seed);
    const auto [prompt, draft] = agentPassWaits(generator);
    // The sizes are asserted first because the slices below read six elements from each list.
    ASSERT_EQ(prompt.size(), 71u);
    ASSERT_EQ(draft.size(), 45u);
    EXPECT_EQ(std::vector<int>(prompt.begin(), prompt.begin() + 6),
              (std::vector<int>{73, 36, 37, 54, 63, 62}));
    EXPECT_EQ(std::accumulate(prompt.begin(), prompt.end(), 0), 3598);
    EXPECT_EQ(std::vector<int>(draft.begin(), draft.begin() + 6), (std::vector<int>{34, 40, 46, 57, 41, 34}));
    EXPECT_EQ(std::accumulate(draft.begin(), draft.end(), 0), 2037);

    const auto [prompt2, draft2] = agentPassWaits(generator);
    EXPECT_EQ(std::vector<int>(prompt2.begin(), prompt2.begin() + 6),
              (std::vector<int>{72, 74, 48, 64, 60, 66}));
    EXPECT_EQ(std::accumulate(prompt2.begin(), prompt2.end(), 0), 3612);
}

TEST(OnboardingLiveDemoScript, TypingTheScriptGivesTheDraft) {
    QString typed;
    for (const auto& entry : Live::script()) {
        if (const auto* type = std::get_if<Live::Type>(&entry)) {
            typed += type->text;
        } else if (const auto* deletion = std::get_if<Live::Delete>(&entry)) {
            // Stops the test if the script deletes more than has been typed so far. Both sides
            // count characters as OnboardingCharacters splits them, which can differ from
            // QString's size in UTF-16 units.
            ASSERT_LE(deletion->count, OnboardingCharacters::of(typed).size());
            for (int k = 0; k < deletion->count; ++k)
                typed = OnboardingCharacters::droppingLast(typed);
        }
    }
    EXPECT_EQ(typed, Live::draft());
    EXPECT_EQ(Live::draft().size(), 167);
    EXPECT_EQ(Live::rewrite().size(), 104);
    EXPECT_EQ(Live::readability(), Readability(30, 20));
    // Each range is a start and a length: the last one, 151 and 16, ends at 167, the end of the
    // draft.
    EXPECT_EQ(TellRanges::of(Live::tells(), Live::draft()), (QList<TextRange>{{0, 15}, {16, 22}, {151, 16}}));
    // The diff spells both texts: kept and removed runs the draft, kept and inserted the rewrite.
    QString original, revised;
    for (const auto& run : Live::diff().runs) {
        if (run.kind != DiffSegment::Kind::inserted)
            original += run.text;
        // Equal runs go into both strings. A spacer is kept out of the rewrite only; the test
        // above for the draft does not look at isSpacer.
        if (run.kind != DiffSegment::Kind::removed && !run.isSpacer)
            revised += run.text;
    }
    EXPECT_EQ(original, Live::draft());
    EXPECT_EQ(revised, Live::rewrite());
}

TEST(OnboardingAgentStory, TextsTellsAndPieces) {
    EXPECT_EQ(OnboardingAgentStory::prompt().size(), 71);
    EXPECT_EQ(OnboardingAgentStory::draft().size(), 235);
    EXPECT_EQ(OnboardingAgentStory::polished().size(), 129);
    EXPECT_EQ(OnboardingAgentStory::draftTells(), (QList<TextRange>{{9, 35}, {89, 3}, {124, 5}, {197, 38}}));
    EXPECT_EQ(OnboardingAgentStory::readability(), Readability(45, 23));
    double holds = 0;
    for (const auto& row : OnboardingAgentStory::script())
        holds += row.hold;
    // The holds are added as doubles, so the sum is compared with a tolerance.
    EXPECT_NEAR(holds, 14.7, 1e-9);

    // Nothing is inserted or removed in this diff; it carries the draft's tells as flags on equal
    // runs, four of them to match the four ranges above.
    for (const auto& run : OnboardingAgentStory::tells().runs)
        EXPECT_EQ(run.kind, DiffSegment::Kind::equal);
    int tellRuns = 0;
    for (const auto& run : OnboardingAgentStory::tells().runs)
        tellRuns += run.isTell;
    EXPECT_EQ(tellRuns, 4);

    struct Case {
        QString text;
        bool byWord;
        QList<int> chunks;
    };
    // By word, spaces stay with the word before them, so "ab  cd" gives 4 and 2, while a leading
    // space forms a chunk of its own. Empty text gives no chunks in either mode.
    const std::vector<Case> cases = {
        {"", false, {}},           {"", true, {}},
        {" ab", true, {1, 2}},     {"ab  cd", true, {4, 2}},
        {"abc", false, {1, 1, 1}}, {"e\u0301x", false, {1, 1}}, // a combining mark joins its letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingAgentStory::pieces(c.text, c.byWord), c.chunks) << c.text.toStdString();
    const QList<int> draftChunks = OnboardingAgentStory::pieces(OnboardingAgentStory::draft(), true);
    // Asserted, not just expected, so that index 18 below is known to exist.
    ASSERT_EQ(draftChunks.size(), 45);
    EXPECT_EQ(draftChunks.mid(0, 3), (QList<int>{3, 6, 2})); // "Hi ", "team! ", "I "
    EXPECT_EQ(draftChunks[18], 2);                           // the em dash and its space
}

} // namespace
} // namespace corvelle
