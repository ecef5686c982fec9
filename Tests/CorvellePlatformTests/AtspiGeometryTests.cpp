#include "CorvellePlatform/Linux/AtspiGeometry.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// What a toolkit answers for a character or a range, and the box the text-access code gets.
struct BoxCase {
    const char* what;
    std::optional<QRect> answered;
    int lineHeight;
    std::optional<QRect> expected;
};

TEST(AtspiGeometryTest, BoxesAsToolkitsAnswerThem) {
    const BoxCase cases[] = {
        {"no answer", std::nullopt, 17, std::nullopt},
        {"all zeros", QRect(0, 0, 0, 0), 17, std::nullopt},
        {"a character", QRect(100, 200, 8, 17), 17, QRect(100, 200, 8, 17)},
        {"at the screen's corner", QRect(0, 0, 8, 17), 17, QRect(0, 0, 8, 17)},
        {"a caret-wide box", QRect(100, 200, 0, 17), 17, QRect(100, 200, 0, 17)},
        // KDE's editor: the character's top left and width, no height.
        {"a flat character", QRect(100, 200, 8, 0), 17, QRect(100, 200, 8, 17)},
        {"a flat character, no line height", QRect(100, 200, 8, 0), 0, std::nullopt},
        // Its range over several lines spans the lines' tops.
        {"a flat range", QRect(40, 200, 386, 3), 17, QRect(40, 200, 386, 20)},
        {"neither width nor height", QRect(100, 200, 0, 0), 17, std::nullopt},
        {"negative size (past a line's end)", QRect(100, 200, -101, -201), 17, std::nullopt},
        {"as tall as the smallest line", QRect(100, 200, 8, AtspiGeometry::minimumLineHeight), 17,
         QRect(100, 200, 8, AtspiGeometry::minimumLineHeight)},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AtspiGeometry::boxOf(c.answered, c.lineHeight), c.expected);
    }
}

TEST(AtspiGeometryTest, LineHeightFollowsTheFontSize) {
    // 96 dots per inch, lines 1.2 times the font's size.
    EXPECT_EQ(AtspiGeometry::lineHeightOf(10.0), 16);
    EXPECT_EQ(AtspiGeometry::lineHeightOf(12.0), 19);
    // A size that is none stands for no size: the desktop's font decides (0 without one).
    EXPECT_EQ(AtspiGeometry::lineHeightOf(0.0), AtspiGeometry::lineHeightOf(std::nullopt));
    EXPECT_EQ(AtspiGeometry::lineHeightOf(-3.0), AtspiGeometry::lineHeightOf(std::nullopt));
}

} // namespace
} // namespace corvelle
