#include "CorvelleAppUI/MenuBar/MenuBarIcon.h"
#include "Support/AccessibleApplication.h"
#include "Support/ChildProcess.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/TempDir.h"
#include "Support/XTestKeyboard.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleApplication;
using testing::AccessibleNode;
using testing::ChildProcess;
using testing::FakeStatusNotifierWatcher;

// The suite's private desktop with the accessibility bus; this process reads it over AT-SPI.
auto* const desktopApp = testing::registerDesktopApp(/*accessibility=*/true);

// The real corvelle on the desktop beside a fake tray host, seen from outside: through the
// StatusNotifierItem it registers, over AT-SPI, and with XTest keys.
class TrayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
    }
    void TearDown() override {
        corvelle.reset();
        watcher.reset();
    }

    const testing::PrivateDesktop& desktop() const { return desktopApp->desktop(); }

    void startWatcher() {
        watcher = std::make_unique<FakeStatusNotifierWatcher>(desktop());
        ASSERT_EQ(watcher->failure(), "");
    }
    void startCorvelle() {
        auto environment = desktop().environment();
        // Its widgets on the accessibility bus whether or not accessibility is switched on.
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        environment["QT_SCALE_FACTOR"] = "1";
        // A returning user: no onboarding window beside the panel.
        environment["XDG_CONFIG_HOME"] = (config / "").string();
        testing::writeFile(config / "Corvelle/Corvelle.json", R"({"hasCompletedOnboarding": true})");
        corvelle = std::make_unique<ChildProcess>(testing::buildDir() / "bin/corvelle",
                                                  std::vector<std::string>{}, environment);
    }
    // The panel's window once it shows.
    std::optional<AccessibleNode> panelWindow() const {
        for (const AccessibleNode& node : AccessibleApplication(corvelle->pid()).nodes())
            if (node.name == "Corvelle" && node.showing && node.width == 300)
                return node;
        return std::nullopt;
    }
    // Neither trusted nor signed in, Corvelle opens its main window at start; a panel opened
    // before that would lose the activation to it.
    bool waitForMainWindow() const {
        return testing::waitUntil([&] {
            for (const AccessibleNode& node : AccessibleApplication(corvelle->pid()).nodes())
                if (node.showing && node.width >= 860)
                    return true;
            return false;
        });
    }
    std::optional<AccessibleNode> focused() const {
        for (const AccessibleNode& node : AccessibleApplication(corvelle->pid()).nodes())
            if (node.focused)
                return node;
        return std::nullopt;
    }

    testing::TempDir config;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<ChildProcess> corvelle;
};

TEST_F(TrayDesktopTest, TheItemRegistersAndActivateOpensAKeyboardAndScreenReaderUsablePanelAtThePointer) {
    startWatcher();
    startCorvelle();
    const auto item = watcher->waitForItem();
    ASSERT_TRUE(item) << corvelle->errorOutput();
    ASSERT_TRUE(waitForMainWindow());

    // The status's picture at the tray's sizes, and its label as the tooltip. Nothing here
    // switched accessibility on, so it needs the user.
    const SettingsAppStatus status = SettingsAppStatus::needsAccessibility();
    QList<int> sizes;
    for (const QImage& image : watcher->iconPixmaps(*item)) {
        sizes << image.width();
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  MenuBarIcon::render(MenuBarIcon::picture(status), image.width()))
            << image.width();
    }
    EXPECT_EQ(sizes, (QList<int>{16, 22, 32, 48}));
    const auto tip = watcher->toolTip(*item);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title, "Corvelle: Needs Accessibility");

    // The host's click: the panel opens at the pointer, under it and on the screen.
    ASSERT_EQ(desktop().run({"xdotool", "mousemove", "900", "12"}), 0);
    ASSERT_TRUE(watcher->activate(*item, QPoint(0, 0)));
    std::optional<AccessibleNode> window;
    testing::waitUntil([&] { return (window = panelWindow()).has_value(); });
    ASSERT_TRUE(window) << "corvelle " << corvelle->pid()
                        << "; on the bus: " << AccessibleApplication::listApplications();
    EXPECT_EQ(window->x, 900 - 150);
    EXPECT_EQ(window->y, 12 + 5);
    EXPECT_LE(window->y + window->height, 1024);

    // Every control with its role and name, as a screen reader lists them.
    std::vector<std::pair<std::string, std::string>> controls;
    for (const AccessibleNode& node : AccessibleApplication(corvelle->pid()).nodes())
        if (node.window == window->window && node.showing &&
            (node.role == "push button" || node.role == "check box"))
            controls.emplace_back(node.role, node.name);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"check box", "Corvelle"},         {"push button", "Fix"},
        {"push button", "Sign In"},        {"push button", "Polish now"},
        {"push button", "Open Corvelle…"}, {"push button", "Quit Corvelle"}};
    EXPECT_EQ(controls, expected);
    const auto quit = AccessibleApplication(corvelle->pid()).find("push button", "Quit Corvelle");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->actions.front(), "Press");

    // Tab reaches the switch; Space flips it (Corvelle pauses).
    testing::XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.press("Tab");
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto now = focused();
        return now && now->name == "Corvelle" && now->role == "check box";
    }));
    EXPECT_TRUE(AccessibleApplication(corvelle->pid()).find("check box", "Corvelle")->checked);
    keyboard.press("space");
    EXPECT_TRUE(testing::waitUntil(
        [&] { return !AccessibleApplication(corvelle->pid()).find("check box", "Corvelle")->checked; }));

    // Escape closes the panel; Ctrl+Q in it quits Corvelle with status 0 and its item goes.
    keyboard.press("Escape");
    EXPECT_TRUE(testing::waitUntil([&] { return !panelWindow(); }));
    ASSERT_TRUE(watcher->activate(*item, QPoint(0, 0)));
    ASSERT_TRUE(testing::waitUntil([&] { return panelWindow().has_value(); }));
    keyboard.press("q", /*control=*/true);
    EXPECT_EQ(corvelle->exitStatus(), 0) << corvelle->errorOutput();
    EXPECT_TRUE(watcher->waitForUnregistered(*item));
}

TEST_F(TrayDesktopTest, QuitFromTheScreenReaderEndsCorvelle) {
    startWatcher();
    startCorvelle();
    const auto item = watcher->waitForItem();
    ASSERT_TRUE(item) << corvelle->errorOutput();
    ASSERT_TRUE(waitForMainWindow());
    ASSERT_TRUE(watcher->activate(*item, QPoint(0, 0)));
    ASSERT_TRUE(testing::waitUntil([&] { return panelWindow().has_value(); }));
    EXPECT_TRUE(AccessibleApplication(corvelle->pid()).doAction("push button", "Quit Corvelle", "Press"));
    EXPECT_EQ(corvelle->exitStatus(), 0) << corvelle->errorOutput();
}

} // namespace
} // namespace corvelle
