/*
 * Tests the geometry behind rectangles reported by accessibility. It covers whether a rectangle
 * can be used at all, how screens combine into one desktop, and whether a text rectangle is
 * plausible for its field. In the tables, an expected result without a value means that the
 * rectangle is dropped.
 */
#include "CorvelleEngine/Accessibility/AXScreenGeometry.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using AXScreenGeometry::isPlausibleTextRect;
using AXScreenGeometry::sanitized;

TEST(AXScreenGeometry, SanitizedKeepsOnlyUsableRectangles) {
    // The margin puts the right limit at 1440 + 64 = 1504, so x = 1500 is kept and 1600 dropped. A
    // negative width is turned round: 260 - 300 gives x = -40 with width 300.
    const QRectF desktop(0, 0, 1440, 900);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF rect;
        std::optional<QRectF> expected;
    } cases[] = {
        {{0, 0, 1, 20}, std::nullopt}, // a placeholder at the origin
        {{0, 0, 300, 1}, std::nullopt},
        {{0, 0, 300, 20}, QRectF(0, 0, 300, 20)},
        {{5, 0, 1, 20}, QRectF(5, 0, 1, 20)},
        {{10, 10, 10, 10000}, std::nullopt},      // height 10000
        {{10, 10, 20000, 10}, std::nullopt},      // width 20000
        {{10, 10, 0, 18}, QRectF(10, 10, 0, 18)}, // a caret
        {{10, 10, 30, 0}, std::nullopt},          // height 0
        {{260, 100, -300, 20}, QRectF(-40, 100, 300, 20)},
        {{inf, 0, 10, 10}, std::nullopt},
        {{0, std::nan(""), 10, 10}, std::nullopt},
        {{1600, 100, 10, 10}, std::nullopt},              // far right of the desktop
        {{1500, 100, 10, 10}, QRectF(1500, 100, 10, 10)}, // within the 64-point margin
    };
    for (const auto& c : cases) {
        const auto result = sanitized(c.rect, desktop);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.rect.x() << "," << c.rect.y();
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        }
    }
    // No desktop: the desktop test is off.
    EXPECT_TRUE(sanitized(QRectF(50000, 50000, 10, 10), QRectF()));
}

TEST(AXScreenGeometry, ScreensAndConversion) {
    const QList<QRectF> screens{QRectF(0, 0, 1440, 900), QRectF(1440, -200, 1920, 1080)};
    EXPECT_EQ(AXScreenGeometry::primaryScreenHeight(screens), 900);
    // The y axis flips about the primary screen's height: the second screen spans -200 to 880 from
    // the bottom, so 900 - 880 = 20 to 900 + 200 = 1100 from the top. Together the screens are
    // 1100 high and 1440 + 1920 = 3360 wide.
    EXPECT_EQ(AXScreenGeometry::desktopInAXCoordinates(screens), QRectF(0, 0, 3360, 1100));
    EXPECT_EQ(AXScreenGeometry::primaryScreenHeight({}), 0);
    EXPECT_FALSE(AXScreenGeometry::desktopInAXCoordinates({}));
    EXPECT_EQ(AXScreenGeometry::primaryScreenHeight({QRectF(10, 10, 800, 600)}), 600);
    // The opposite edge becomes the origin, so the height is subtracted too: 900 - 100 - 20 = 780.
    EXPECT_EQ(AXScreenGeometry::toScreenSpace(QRectF(10, 100, 50, 20), 900), QRectF(10, 780, 50, 20));
}

TEST(AXScreenGeometry, PlausibleTextRectangles) {
    // In the tall field the limit is 0.6 * 200 = 120, so a height of 130 fails and 110 passes. A
    // rectangle one point off the frame in each value still counts as the frame.
    const QRectF tall(100, 100, 400, 200), single(100, 100, 400, 30);
    struct Case {
        QRectF rect;
        QRectF frame;
        bool plausible;
    } cases[] = {
        {{101, 99, 401, 199}, tall, false},  // the frame itself
        {{110, 150, 200, 130}, tall, false}, // taller than 0.6 of the field
        {{110, 150, 200, 110}, tall, true},
        {{100, 100, 0, 200}, tall, false},
        {{180, 150, 0, 18}, tall, true},
        {{100, 100, 0, 30}, single, false}, // a caret standing for the whole field
        {{101, 105, 0, 18}, single, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlausibleTextRect(c.rect, c.frame), c.plausible) << c.rect.x() << "," << c.rect.y();
    EXPECT_TRUE(isPlausibleTextRect(QRectF(0, 0, 5, 5), std::nullopt));
}

} // namespace
} // namespace corvelle
