#include "CorvellePlatform/Linux/AtspiTextOffsets.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(AtspiTextOffsetsTest, GeckoPaddingIsNotTheUsersText) {
    struct Case {
        const char16_t* given;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"Hi \U0001F600\uFEFF there", u"Hi \U0001F600 there"},
        // Each character beyond the BMP of a sequence is padded on its own.
        {u"\U0001F44D\uFEFF\U0001F3FD\uFEFF ok", u"\U0001F44D\U0001F3FD ok"},
        // A U+FEFF of the user's own stays: after a BMP character, or after the padding.
        {u"a\uFEFFb", u"a\uFEFFb"},
        {u"\U0001F600\uFEFF\uFEFF", u"\U0001F600\uFEFF"},
        // An emoji at the very end, and none at all.
        {u"caf\u00E9 \U0001F389\uFEFF", u"caf\u00E9 \U0001F389"},
        {u"plain", u"plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtspiTextOffsets::withoutGeckoPadding(QString::fromUtf16(c.given)),
                  QString::fromUtf16(c.text))
            << QString::fromUtf16(c.given).toStdString();
}

TEST(AtspiTextOffsetsTest, TheUnitIsTheOneTheCharacterCountMatches) {
    const QString emoji = QStringLiteral("Hi \U0001F600 there"); // 11 UTF-16 units, 10 code points
    EXPECT_TRUE(AtspiTextOffsets::countsInUtf16(emoji, 11));
    EXPECT_FALSE(AtspiTextOffsets::countsInUtf16(emoji, 10));
    // An element that cannot tell counts code points, the standard's own unit.
    EXPECT_FALSE(AtspiTextOffsets::countsInUtf16(emoji, -1));
    // Without characters beyond the BMP the two agree.
    EXPECT_TRUE(AtspiTextOffsets::countsInUtf16(QStringLiteral("caf\u00E9 e\u0301"), 6));
}

TEST(AtspiTextOffsetsTest, CodePointOffsetsMapToUtf16AndBack) {
    // H i ␠ 😀 ␠ e ◌́ 👍 🏽 !
    const AtspiTextOffsets offsets(QStringLiteral("Hi \U0001F600 e\u0301\U0001F44D\U0001F3FD!"), false);
    const struct {
        int offset;
        int64_t utf16;
    } cases[] = {{0, 0}, {3, 3}, {4, 5}, {5, 6}, {7, 8}, {8, 10}, {9, 12}, {10, 13}};
    for (const auto& c : cases) {
        EXPECT_EQ(offsets.toUtf16(c.offset), c.utf16) << c.offset;
        EXPECT_EQ(offsets.toOffset(c.utf16), c.offset) << c.utf16;
    }
    // Past the end: clamped one way, counted on the other.
    EXPECT_EQ(offsets.toUtf16(40), 13);
    EXPECT_EQ(offsets.toOffset(15), 12);
    EXPECT_EQ(offsets.lengthOf(QStringLiteral("\U0001F600 e\u0301")), 4);
    const AtspiTextOffsets utf16(offsets.text(), true);
    EXPECT_EQ(utf16.toUtf16(8), 8);
    EXPECT_EQ(utf16.toOffset(10), 10);
    EXPECT_EQ(utf16.lengthOf(QStringLiteral("\U0001F600 e\u0301")), 5);
}

// What Chromium reports for selections it was given (and that its caret confirms), measured on
// its textarea: each edge counts the characters beyond the BMP before it once less.
TEST(AtspiTextOffsetsTest, ChromiumsSelectionUndercountIsUndoneAtTheCaretsEnd) {
    const AtspiTextOffsets offsets(QStringLiteral("Hi \U0001F600 there, caf\u00E9"), false);
    struct Case {
        int start, end, caret;
        std::pair<int, int> selection;
    };
    const Case cases[] = {
        // Before the emoji nothing is off.
        {0, 2, 2, {0, 2}},
        // "there" selected forwards: reported one short at both edges.
        {4, 9, 10, {5, 10}},
        // The end of the text.
        {11, 15, 16, {12, 16}},
        // Selected backwards with the keyboard: the caret at the start.
        {8, 11, 9, {9, 12}},
        // Across the emoji: only the end is off.
        {2, 4, 5, {2, 5}},
        // A report the caret does not explain stays as it is.
        {4, 9, 7, {4, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offsets.undoSelectionUndercount(c.start, c.end, c.caret), c.selection)
            << c.start << "-" << c.end << " caret " << c.caret;
    // Where an edge could stand before or after an emoji, the emoji goes into the selection.
    const AtspiTextOffsets twoEmoji(QStringLiteral("a\U0001F600\U0001F600b"), false);
    EXPECT_EQ(twoEmoji.undoSelectionUndercount(1, 2, 4), std::make_pair(1, 4));
    // A toolkit counting UTF-16 units has nothing to undo.
    EXPECT_EQ(AtspiTextOffsets(offsets.text(), true).undoSelectionUndercount(4, 9, 10), std::make_pair(4, 9));
}

} // namespace
} // namespace corvelle
