#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateDesktop.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <unistd.h>

// After the test framework, whose names Xlib's macros would otherwise replace.
#include <X11/Xlib.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::FakeStatusNotifierWatcher;
using testing::PrivateDesktop;

// The platform layer's tray icon in a program of its own (Fixtures/TrayIconFixture), since Qt
// settles the tray protocol once per process, on a private desktop of each test's own.
class TrayIconDesktopTest : public ::testing::Test, public testing::GuiAppFirst {
protected:
    void start(PrivateDesktop& desktop) {
        fixture = std::make_unique<ChildProcess>(testing::buildDir() / "fixtures" / "TrayIconFixture",
                                                 std::vector<std::string>{}, desktop.environment());
    }
    // The next answer of the fixture that starts with `prefix`, without its line feed.
    std::string next(const std::string& prefix, std::chrono::milliseconds limit = ChildProcess::safetyNet) {
        while (auto line = fixture->readLine(limit)) {
            if (!line->empty() && line->back() == '\n')
                line->pop_back();
            if (line->rfind(prefix, 0) == 0)
                return *line;
        }
        return "(nothing; stderr: " + fixture->errorOutput() + ")";
    }
    void send(const std::string& command) { ASSERT_TRUE(fixture->write(command + "\n")); }

    std::unique_ptr<ChildProcess> fixture;
};

bool showsColour(const QImage& image, QColor colour) {
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == colour;
}

TEST_F(TrayIconDesktopTest, WithAStatusNotifierHostTheItemCarriesIconAndToolTipAndIsActivatedAtThePointer) {
    PrivateDesktop desktop({.accessibility = false, .windowManager = false});
    if (!desktop.skipReason().empty())
        GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.isReady()) << desktop.failure();
    FakeStatusNotifierWatcher watcher(desktop);
    ASSERT_EQ(watcher.failure(), "");
    start(desktop);

    EXPECT_EQ(next("host"), "host statusNotifier");
    const auto item = watcher.waitForItem();
    ASSERT_TRUE(item);

    QList<int> sizes;
    for (const QImage& image : watcher.iconPixmaps(*item)) {
        sizes << image.width();
        EXPECT_TRUE(showsColour(image, QColor(0xd0, 0x30, 0x30))) << image.width();
    }
    EXPECT_EQ(sizes, (QList<int>{16, 22, 32, 48}));
    const auto tip = watcher.toolTip(*item);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title, "Fixture: one");

    // Later changes reach the host.
    send("tooltip Fixture: two");
    send("colour #3050d0");
    EXPECT_TRUE(testing::waitUntil([&] {
        const auto changed = watcher.toolTip(*item);
        return changed && changed->title == "Fixture: two";
    }));
    EXPECT_TRUE(testing::waitUntil([&] {
        const auto images = watcher.iconPixmaps(*item);
        return !images.isEmpty() && showsColour(images.first(), QColor(0x30, 0x50, 0xd0));
    }));

    // The host's own coordinates never reach Qt: the pointer is what is left.
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", "700", "12"}), 0);
    ASSERT_TRUE(watcher.activate(*item, QPoint(40, 10)));
    EXPECT_EQ(next("activated"), "activated none 700 12");

    // Gone with its program.
    fixture->closeInput();
    EXPECT_EQ(fixture->exitStatus(), 0);
    EXPECT_TRUE(watcher.waitForUnregistered(*item));
}

// True once an XEmbed system tray owns the display's tray selection.
bool waitForSystemTray(const PrivateDesktop& desktop) {
    Display* display = XOpenDisplay(desktop.display().c_str());
    if (!display)
        return false;
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const bool owned = testing::waitUntil([&] { return XGetSelectionOwner(display, selection) != None; });
    XCloseDisplay(display);
    return owned;
}

struct XEmbedCase {
    const char* name;
    bool windowManager;
    const char* edge;
    // Where the panel stands on the 1280 × 1024 display, reserving its edge.
    QRect panel;
};

inline void PrintTo(const XEmbedCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayIconInXEmbedTray : public TrayIconDesktopTest, public ::testing::WithParamInterface<XEmbedCase> {};

TEST_P(TrayIconInXEmbedTray, AClickTellsWhereTheIconIsAndThePopUpStandsOffThePanelAndTheIcon) {
    const XEmbedCase& c = GetParam();
    if (::access("/usr/bin/trayer", X_OK) != 0)
        GTEST_SKIP() << "trayer is not installed (scripts/install-deps installs it)";
    PrivateDesktop desktop({.accessibility = false, .windowManager = c.windowManager});
    if (!desktop.skipReason().empty())
        GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.isReady()) << desktop.failure();
    // A panel along an edge at the display's left, with the icons in it.
    ChildProcess tray("/usr/bin/trayer",
                      {"--edge", c.edge, "--align", "left", "--widthtype", "pixel", "--width",
                       std::to_string(c.panel.width()), "--height", std::to_string(c.panel.height())},
                      desktop.environment());
    ASSERT_TRUE(waitForSystemTray(desktop));
    start(desktop);
    EXPECT_EQ(next("host"), "host xembed");

    // Docking takes the tray a moment (until then the icon's window may stand anywhere); once
    // docked the icon lies inside the panel.
    std::string geometry;
    QRect icon;
    ASSERT_TRUE(testing::waitUntil([&] {
        send("geometry");
        geometry = next("geometry");
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(geometry.c_str(), "geometry %d %d %d %d", &x, &y, &width, &height) != 4)
            return false;
        icon = QRect(x, y, width, height);
        return width > 0 && c.panel.contains(icon);
    })) << geometry;

    // The tray may still move the icon as it settles: the click goes where it is now, and the
    // activation tells where that was.
    const QPoint click = icon.center();
    std::string activated;
    for (int attempt = 0; attempt < 3 && activated.rfind("activated", 0) != 0; ++attempt) {
        ASSERT_EQ(desktop.run({"xdotool", "mousemove", std::to_string(click.x()), std::to_string(click.y()),
                               "click", "1"}),
                  0);
        activated = next("activated", 5s);
    }
    int iconX = 0, iconY = 0, iconWidth = 0, iconHeight = 0, pointerX = 0, pointerY = 0;
    ASSERT_EQ(std::sscanf(activated.c_str(), "activated %d %d %d %d %d %d", &iconX, &iconY, &iconWidth,
                          &iconHeight, &pointerX, &pointerY),
              6)
        << activated;
    const QRect clicked(iconX, iconY, iconWidth, iconHeight);
    EXPECT_TRUE(clicked.contains(click)) << activated;
    EXPECT_EQ(QPoint(pointerX, pointerY), click);

    // The panel the click opens stands beside the icon, clear of it and of the tray's panel,
    // whether a window manager says what the panel reserves or not.
    send("popup 300 400");
    const std::string popup = next("popup");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(popup.c_str(), "popup %d %d", &x, &y), 2) << popup;
    const QRect opened(x, y, 300, 400);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(opened)) << popup;
    EXPECT_FALSE(opened.intersects(c.panel)) << popup;
    EXPECT_FALSE(opened.intersects(clicked)) << popup << " " << activated;
    EXPECT_LE(std::abs(opened.center().x() - clicked.center().x()), 150) << popup;

    // The frames alone (what every read of a field asks for, without reading the panels) are the
    // displays' whole frames, as the full answer has them; the visible frame lies within.
    send("screens");
    const std::string screens = next("screens");
    double n[12] = {};
    ASSERT_EQ(std::sscanf(screens.c_str(), "screens %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &n[0],
                          &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11]),
              12)
        << screens;
    const QRectF alone(n[0], n[1], n[2], n[3]), frame(n[4], n[5], n[6], n[7]),
        visible(n[8], n[9], n[10], n[11]);
    EXPECT_EQ(alone, QRectF(0, 0, 1280, 1024)) << screens;
    EXPECT_EQ(frame, alone) << screens;
    EXPECT_TRUE(frame.contains(visible) && !visible.isEmpty()) << screens;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayIconInXEmbedTray,
    ::testing::Values(XEmbedCase{"topPanelWithWindowManager", true, "top", QRect(0, 0, 100, 24)},
                      XEmbedCase{"bottomPanelWithoutWindowManager", false, "bottom", QRect(0, 1000, 100, 24)}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoTrayCase {
    const char* name;
    bool watcher;
};

inline void PrintTo(const NoTrayCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayIconWithoutHost : public TrayIconDesktopTest, public ::testing::WithParamInterface<NoTrayCase> {};

TEST_P(TrayIconWithoutHost, FindsNoTray) {
    PrivateDesktop desktop({.accessibility = false, .windowManager = false});
    if (!desktop.skipReason().empty())
        GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.isReady()) << desktop.failure();
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    if (GetParam().watcher) {
        watcher = std::make_unique<FakeStatusNotifierWatcher>(
            desktop, FakeStatusNotifierWatcher::Options{.host = false});
        ASSERT_EQ(watcher->failure(), "");
    }
    start(desktop);
    EXPECT_EQ(next("host"), "host none");
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayIconWithoutHost,
                         ::testing::Values(NoTrayCase{"nothing", false},
                                           NoTrayCase{"watcherWithoutHost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvelle
