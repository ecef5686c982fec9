#include "CorvelleEngine/Text/WriteSafety.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string_view>

namespace corvelle {
namespace {

using namespace std::string_view_literals;

struct WrittenCase {
    const char* name;
    std::u16string_view before;
    TextRange range;
    std::u16string_view original;
    std::u16string_view revised;
    std::u16string_view value; // read back after the write
    std::optional<TextRange> written;
    bool originalInPlace;
};

void PrintTo(const WrittenCase& c, std::ostream* out) {
    *out << c.name;
}

class WrittenRangeTest : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenRangeTest, FindsTheRewriteOnlyWhereItIsSafeToSaySo) {
    const auto& c = GetParam();
    const ApplyTarget target{std::nullopt, 42, c.range, QStringView(c.original).toString(),
                             QStringView(c.revised).toString()};
    const QString value = QStringView(c.value).toString(), before = QStringView(c.before).toString();
    EXPECT_EQ(WriteSafety::writtenRange(value, before, target), c.written);
    EXPECT_EQ(WriteSafety::isOriginalInPlace(value, before, target), c.originalInPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrittenRangeTest,
    ::testing::Values(
        WrittenCase{"unchanged", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say hi now.", std::nullopt, true},
        WrittenCase{
            "inPlace", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say hello now.", TextRange{4, 5}, false},
        // Emoji and combining marks around the range stay as they were.
        WrittenCase{"inPlaceBetweenEmoji",
                    u"\U0001F600 cafe\u0301 hi \U0001F44D\U0001F3FD",
                    {9, 2},
                    u"hi",
                    u"hello",
                    u"\U0001F600 cafe\u0301 hello \U0001F44D\U0001F3FD",
                    TextRange{9, 5},
                    false},
        WrittenCase{"quotesCurled",
                    u"A: x.",
                    {3, 1},
                    u"x",
                    u"it's \"ok\"",
                    u"A: it\u2019s \u201Cok\u201D.",
                    TextRange{3, 9},
                    false},
        WrittenCase{"spacesCollapsed", u"[x]", {1, 1}, u"x", u"a  b", u"[a b]", TextRange{1, 3}, false},
        WrittenCase{"commaDroppedLooseFrame",
                    u"Note: hi there.",
                    {6, 9},
                    u"hi there.",
                    u"Hello, world.",
                    u"Note: Hello world.",
                    TextRange{6, 12},
                    false},
        WrittenCase{"lettersChanged",
                    u"Note: hi there.",
                    {6, 9},
                    u"hi there.",
                    u"Hello, world.",
                    u"Note: Hello, word.",
                    std::nullopt,
                    false},
        // Only text was added, and the text after the range changed too: the rewrite stands at
        // the start of the range, but what follows it is not what was there, so nothing proves
        // the field whole.
        WrittenCase{"appendedWhileTheRestChanged",
                    u"Hi there. Bye",
                    {0, 9},
                    u"Hi there.",
                    u"Hi there. How are you?",
                    u"Hi there. How are you? Bye!",
                    std::nullopt,
                    false},
        // A toolkit that took the length of the inserted text in another unit read past its end:
        // the rewrite, then the terminating NUL and whatever followed it, then the rest.
        WrittenCase{"nulAndGarbageAfterTheRewrite",
                    u"Re: caf\u00E9? ok",
                    {4, 5},
                    u"caf\u00E9?",
                    u"na\u00EFve r\u00E9sum\u00E9 \U0001F44D\U0001F3FD e\u0301",
                    u"Re: na\u00EFve r\u00E9sum\u00E9 \U0001F44D\U0001F3FD e\u0301\u0000\uBEBE ok"sv,
                    std::nullopt,
                    false},
        // The same with only the NUL, which has no letters to give it away.
        WrittenCase{"nulAfterTheRewrite",
                    u"Re: caf\u00E9? ok",
                    {4, 5},
                    u"caf\u00E9?",
                    u"caf\u00E9!",
                    u"Re: caf\u00E9!\u0000 ok"sv,
                    std::nullopt,
                    false},
        // An application's own punctuation inside a rewrite with accents, emoji and combining
        // marks still counts; the text around it is exact.
        WrittenCase{"punctuationChangedAroundEmoji",
                    u"\U0001F600 x \U0001F44D",
                    {3, 1},
                    u"x",
                    u"na\u00EFve, r\u00E9sum\u00E9 e\u0301 \U0001F1EB\U0001F1F7",
                    u"\U0001F600 na\u00EFve r\u00E9sum\u00E9 e\u0301 \U0001F1EB\U0001F1F7 \U0001F44D",
                    TextRange{3, 20},
                    false},
        // An append-only rewrite that did not land: the original is still in place.
        WrittenCase{"appendNotTaken",
                    u"Hi there. Bye",
                    {0, 9},
                    u"Hi there.",
                    u"Hi there. How are you?",
                    u"Hi there. Bye!",
                    std::nullopt,
                    true},
        WrittenCase{"originalStaysWhileOtherTextChanged",
                    u"Say hi now.",
                    {4, 2},
                    u"hi",
                    u"hello",
                    u"Say hi now!",
                    std::nullopt,
                    true},
        WrittenCase{"rangePastTheEnd", u"Say hi", {4, 5}, u"hi", u"hello", u"Say hello", std::nullopt, false},
        // The original in another Unicode form is not the original.
        WrittenCase{"originalRenormalised",
                    u"a caf\u00E9 b",
                    {2, 4},
                    u"caf\u00E9",
                    u"coffee",
                    u"a cafe\u0301 b!",
                    std::nullopt,
                    false},
        WrittenCase{
            "emptyRewrite", u"one two three", {3, 4}, u" two", u"", u"one three", TextRange{3, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a reading holds after a replacement the application answered late, against "Say hi now."
// with "hi" to become the rewrite.
TEST(WriteSafetyTest, ALateAnswerIsTheOriginalTheRewriteTheGapOrSomethingElse) {
    using Holding = WriteSafety::Holding;
    struct Case {
        const char* name;
        std::u16string_view before;
        TextRange range;
        std::u16string_view original;
        std::u16string_view revised;
        std::u16string_view value;
        Holding holding;
    };
    const Case cases[] = {
        {"unchanged", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say hi now.", Holding::original},
        {"rewritten", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say hello now.", Holding::rewrite},
        {"deletedOnly", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say  now.", Holding::gap},
        {"deletedAtTheStart", u"hi now.", {0, 3}, u"hi ", u"hello ", u"now.", Holding::gap},
        {"deletedAtTheEnd", u"Say hi", {4, 2}, u"hi", u"hello", u"Say ", Holding::gap},
        // Around emoji and combining marks, the gap is exact to the code unit.
        {"deletedBetweenEmoji",
         u"\U0001F600 cafe\u0301 hi \U0001F44D",
         {9, 2},
         u"hi",
         u"hello",
         u"\U0001F600 cafe\u0301  \U0001F44D",
         Holding::gap},
        {"deletedTooMuch", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say now.", Holding::other},
        // A deletion that is the whole rewrite is the rewrite.
        {"deletionRewrite", u"Say hi now.", {3, 3}, u" hi", u"", u"Say now.", Holding::rewrite},
        {"deletedAndMore", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say  now!", Holding::other},
        {"deletedElsewhere", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say hinow.", Holding::other},
        {"partlyDeleted", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say h now.", Holding::other},
        // The original in its place, the rest changed: not the value the write was made over.
        {"originalStaysWhileOtherTextChanged",
         u"Say hi now.",
         {4, 2},
         u"hi",
         u"hello",
         u"Say hi now!",
         Holding::other},
        {"changedLetters", u"Say hi now.", {4, 2}, u"hi", u"hello", u"Say HELLO now.", Holding::other},
    };
    for (const auto& c : cases) {
        const ApplyTarget target{std::nullopt, 42, c.range, QStringView(c.original).toString(),
                                 QStringView(c.revised).toString()};
        EXPECT_EQ(WriteSafety::holding(QStringView(c.value), QStringView(c.before), target), c.holding)
            << c.name;
    }
}

// The insertion into the gap is verified as any write: found once it stands there, the original
// (nothing) in place while it does not.
TEST(WriteSafetyTest, AnInsertionIntoTheGapIsVerifiedLikeAnyWrite) {
    const ApplyTarget target{std::nullopt, 42, {4, 2}, "hi", "hello"};
    const ApplyTarget gap = WriteSafety::gapTarget(target);
    EXPECT_EQ(WriteSafety::writtenRange(u"Say hello now.", u"Say  now.", gap), (TextRange{4, 5}));
    EXPECT_FALSE(WriteSafety::isOriginalInPlace(u"Say hello now.", u"Say  now.", gap));
    EXPECT_EQ(WriteSafety::writtenRange(u"Say  now.", u"Say  now.", gap), std::nullopt);
    EXPECT_TRUE(WriteSafety::isOriginalInPlace(u"Say  now.", u"Say  now.", gap));
    // Put in elsewhere, or twice: not the rewrite.
    EXPECT_EQ(WriteSafety::writtenRange(u"Say  nowhello.", u"Say  now.", gap), std::nullopt);
    EXPECT_EQ(WriteSafety::writtenRange(u"Say hellohello now.", u"Say  now.", gap), std::nullopt);
}

TEST(WriteSafetyTest, SameEdges) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool same;
    };
    const Case cases[] = {
        {u"", u"", true},          {u"", u"a", false},         {u" ", u"a", false},
        {u"ab", u"xy", true},      {u" a", u"\u00A0b", true},  {u"a ", u"a", false},
        {u"\uFEFFa", u" a", true}, {u"a\u200B", u"a ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            WriteSafety::hasSameEdges(QStringView(c.first).toString(), QStringView(c.second).toString()),
            c.same)
            << QStringView(c.first).toString().toStdString() << "|"
            << QStringView(c.second).toString().toStdString();
}

TEST(WriteSafetyTest, NeighboursTellOneOccurrenceFromAnother) {
    const QString value = "say hi, hi! \U0001F44D\U0001F3FDhi";
    struct Case {
        std::optional<QString> before;
        std::optional<QString> after;
        TextRange range;
        bool match;
    };
    const Case cases[] = {
        {" ", ",", {4, 2}, true},
        // The second "hi" has "!" after it, not ",".
        {" ", "!", {4, 2}, false},
        {" ", "!", {8, 2}, true},
        // White space is matched by white space of any kind, or by nothing.
        {"\u00A0", ",", {4, 2}, true},
        {std::nullopt, ",", {4, 2}, true},
        {"s", ",", {4, 2}, false},
        // The whole emoji with its skin tone is the character before the last "hi".
        {"\U0001F44D\U0001F3FD", std::nullopt, {16, 2}, true},
        {"\U0001F3FD", std::nullopt, {16, 2}, false},
        // At the very start and end of the value anything matches.
        {"x", "y", {0, 18}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteSafety::neighborsMatch(c.before, c.after, value, c.range), c.match)
            << c.range.location << "+" << c.range.length << " " << c.before.value_or("none").toStdString();
}

} // namespace
} // namespace corvelle
