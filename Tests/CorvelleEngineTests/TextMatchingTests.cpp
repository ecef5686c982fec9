#include "CorvelleEngine/Text/TextNormalizer.h"
#include "CorvelleEngine/Text/TextUnits.h"

#include <gtest/gtest.h>
#include <ostream>

namespace corvelle {
namespace {

TEST(TextUnitsTest, IdenticalMeansTheSameCodeUnits) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool identical;
    };
    const Case cases[] = {
        {u"", u"", true},
        {u"caf\u00E9", u"caf\u00E9", true},
        // Canonically equivalent, and still not identical.
        {u"caf\u00E9", u"cafe\u0301", false},
        {u"a", u"a ", false},
        {u"\U0001F600", u"\U0001F600", true},
        {u"\u2019", u"'", false},
    };
    for (const auto& c : cases) {
        const QString first = QStringView(c.first).toString(), second = QStringView(c.second).toString();
        EXPECT_EQ(TextUnits::isIdentical(first, second), c.identical)
            << first.toStdString() << " / " << second.toStdString();
    }
}

TEST(TextUnitsTest, WhitespaceIsTheFixedSetOfCodeUnits) {
    for (char16_t unit : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                          0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF})
        EXPECT_TRUE(TextUnits::isWhitespace(unit)) << std::hex << unsigned(unit);
    for (char16_t unit : {0x08, 0x0E, 0x1F, 0x41, 0x200B, 0x180E, 0x200C, 0x2060, 0x2030, 0xD83D})
        EXPECT_FALSE(TextUnits::isWhitespace(unit)) << std::hex << unsigned(unit);
}

struct NormalizerCase {
    const char* name;
    const char16_t* text;
    const char16_t* collapsed;
    const char16_t* compact;
    const char16_t* lettersAndDigits;
};

void PrintTo(const NormalizerCase& c, std::ostream* out) {
    *out << c.name;
}

class TextNormalizerTest : public ::testing::TestWithParam<NormalizerCase> {};

TEST_P(TextNormalizerTest, FormsOfTheText) {
    const auto& c = GetParam();
    const QString text = QStringView(c.text).toString();
    EXPECT_EQ(TextNormalizer::collapse(text), QStringView(c.collapsed).toString());
    EXPECT_EQ(TextNormalizer::compact(text), QStringView(c.compact).toString());
    EXPECT_EQ(TextNormalizer::lettersAndDigits(text), QStringView(c.lettersAndDigits).toString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextNormalizerTest,
    ::testing::Values(
        NormalizerCase{"empty", u"", u"", u"", u""},
        NormalizerCase{"whiteSpaceOnly", u" \t\n\u3000 ", u"", u"", u""},
        // Leading tabs, a line break with three spaces, trailing spaces, curly double quotes.
        NormalizerCase{"quotesAndBreaks", u"\t\tHello\n   \u201Cworld\u201D  ", u"Hello \"world\"",
                       u"Hello\"world\"", u"Helloworld"},
        // All eight quotes straightened; guillemets and the grave accent kept.
        NormalizerCase{
            "allEightQuotes", u"\u2018a\u2019 \u201Bb\u2032 \u201Cc\u201D \u201Fd\u2033 \u00ABe\u00BB `f`",
            u"'a' 'b' \"c\" \"d\" \u00ABe\u00BB `f`", u"'a''b'\"c\"\"d\"\u00ABe\u00BB`f`", u"abcdef"},
        // A quote carrying a combining mark is another character and stays curly.
        NormalizerCase{"quoteWithMark", u"\u2019\u0301x", u"\u2019\u0301x", u"\u2019\u0301x", u"x"},
        // CR LF is one break; no-break and ideographic spaces separate; U+200B and U+FEFF do not.
        NormalizerCase{"breaksAndWideSpaces", u"one\r\ntwo\u00A0three\u3000four", u"one two three four",
                       u"onetwothreefour", u"onetwothreefour"},
        NormalizerCase{"zeroWidthKept", u"a\u200Bb\uFEFFc", u"a\u200Bb\uFEFFc", u"a\u200Bb\uFEFFc", u"abc"},
        // Apostrophes, spaces and the exclamation mark go; digits, U+00BD and U+216B stay.
        NormalizerCase{"digitsAndNumbers", u"It\u2019s 42 \u00BD \u216B times!",
                       u"It's 42 \u00BD \u216B times!", u"It's42\u00BD\u216Btimes!",
                       u"Its42\u00BD\u216Btimes"},
        // Emoji and symbols are no letters; a letter keeps its combining accent; CJK letters count.
        NormalizerCase{"emojiAndAccents", u"cafe\u0301 \U0001F44D\U0001F3FD + \u65E5\u672C",
                       u"cafe\u0301 \U0001F44D\U0001F3FD + \u65E5\u672C",
                       u"cafe\u0301\U0001F44D\U0001F3FD+\u65E5\u672C", u"cafe\u0301\u65E5\u672C"},
        // Arabic-Indic digits are numbers.
        NormalizerCase{"arabicDigits", u"\u0661\u0662 x", u"\u0661\u0662 x", u"\u0661\u0662x",
                       u"\u0661\u0662x"},
        // A prepended mark (U+06DD, U+0600, U+110BD) takes the white space after it into its
        // character; the compact form still has none.
        NormalizerCase{"prependedMarks", u"\u06DD 1 \u0600\u00A0\u0661 \U000110BD\u3000\u0301x",
                       u"\u06DD 1 \u0600\u00A0\u0661 \U000110BD\u3000\u0301x",
                       u"\u06DD1\u0600\u0661\U000110BD\u0301x", u"1\u0661x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextNormalizerTest, ComparisonsOfTheLenientFormsTreatCanonicalFormsAsEqual) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool compactEqual;
        bool sameLettersAndDigits;
    };
    const Case cases[] = {
        {u"It\u2019s  done.", u"It's\ndone.", true, true},
        {u"caf\u00E9 ok", u"cafe\u0301 ok", true, true},
        {u"Hello, world", u"Hello world", false, true},
        {u"Hello world", u"Hello word", false, false},
        {u"", u"  \n", true, true},
    };
    for (const auto& c : cases) {
        const QString first = QStringView(c.first).toString(), second = QStringView(c.second).toString();
        EXPECT_EQ(TextNormalizer::isCompactEqual(first, second), c.compactEqual) << first.toStdString();
        EXPECT_EQ(TextNormalizer::hasSameLettersAndDigits(first, second), c.sameLettersAndDigits)
            << first.toStdString();
    }
}

} // namespace
} // namespace corvelle
