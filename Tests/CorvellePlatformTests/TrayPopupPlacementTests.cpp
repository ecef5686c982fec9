#include "CorvellePlatform/TrayIcon.h"

#include <gtest/gtest.h>
#include <ostream>

namespace corvelle {
namespace {

// A 1280 × 1024 display with a 28-pixel bar at its top, and a second one to its right with its
// bar at the bottom.
const TrayScreen topBar{QRect(0, 0, 1280, 1024), QRect(0, 28, 1280, 996)};
const TrayScreen bottomBar{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1048)};
const QSize panel(300, 400);

struct PlacementCase {
    const char* name;
    TrayActivation activation;
    QList<TrayScreen> screens;
    QPoint expected;
};

inline void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayPopupPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TrayPopupPlacement, HangsFromTheIconOrThePointerInsideTheAvailableArea) {
    const auto& c = GetParam();
    const QPoint origin = trayPopupPosition(panel, c.activation, c.screens);
    EXPECT_EQ(origin, c.expected);
    // Wherever it goes, a display's available area holds it whole when it fits there at all.
    bool inside = c.screens.isEmpty();
    for (const auto& screen : c.screens)
        inside = inside || screen.available.contains(QRect(origin, panel)) ||
                 screen.available.height() < panel.height();
    EXPECT_TRUE(inside) << origin.x() << "," << origin.y();
    // Nor does it ever cover what it hangs from.
    const QRect anchor = c.activation.iconGeometry && c.activation.iconGeometry->isValid()
                             ? *c.activation.iconGeometry
                             : QRect(c.activation.pointer, QSize(1, 1));
    EXPECT_FALSE(QRect(origin, panel).intersects(anchor)) << origin.x() << "," << origin.y();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayPopupPlacement,
    ::testing::Values(
        // An XEmbed icon in the top bar: centred under it, 4 pixels below.
        PlacementCase{"iconInTopBar", {QRect(600, 3, 22, 22), QPoint(611, 14)}, {topBar}, QPoint(460, 29)},
        // The StatusNotifierItem path only knows the pointer: it is pushed below the bar.
        PlacementCase{"pointerInTopBar", {std::nullopt, QPoint(611, 14)}, {topBar}, QPoint(461, 28)},
        // At the right end of the bar it stays on the display.
        PlacementCase{"pointerAtTopRight", {std::nullopt, QPoint(1275, 10)}, {topBar}, QPoint(980, 28)},
        // At the left end too.
        PlacementCase{"iconAtTopLeft", {QRect(2, 3, 22, 22), QPoint(5, 5)}, {topBar}, QPoint(0, 29)},
        // A bar at the bottom: it opens upwards, above the icon.
        PlacementCase{"iconInBottomBar",
                      {QRect(3000, 1053, 22, 22), QPoint(3010, 1060)},
                      {topBar, bottomBar},
                      QPoint(2860, 648)},
        // The pointer in a bottom bar at the display's right edge: upwards, and kept on it.
        PlacementCase{"pointerAtBottomRight",
                      {std::nullopt, QPoint(3195, 1070)},
                      {topBar, bottomBar},
                      QPoint(2900, 648)},
        // An icon geometry Qt could not tell (empty) counts as unknown.
        PlacementCase{"emptyGeometry", {QRect(), QPoint(611, 14)}, {topBar}, QPoint(461, 28)},
        // A point off every display goes to the nearest one.
        PlacementCase{"offScreen", {std::nullopt, QPoint(-50, 500)}, {topBar}, QPoint(0, 505)},
        // A panel taller than the available area starts at its top.
        PlacementCase{"tooTall",
                      {std::nullopt, QPoint(100, 10)},
                      {TrayScreen{QRect(0, 0, 800, 300), QRect(0, 28, 800, 272)}},
                      QPoint(0, 28)},
        // An icon low on a display too short for the panel above it (no window manager keeps a
        // work area here): the panel leaves the display rather than cover the icon.
        PlacementCase{"tooTallAboveTheIcon",
                      {QRect(100, 270, 22, 22), QPoint(110, 280)},
                      {TrayScreen{QRect(0, 0, 800, 300), QRect(0, 0, 800, 300)}},
                      QPoint(0, -134)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayPopupPlacement, WithoutDisplaysItOnlyHangsFromThePoint) {
    EXPECT_EQ(trayPopupPosition(panel, {std::nullopt, QPoint(500, 10)}, QList<TrayScreen>{}), QPoint(350, 15));
}

} // namespace
} // namespace corvelle
