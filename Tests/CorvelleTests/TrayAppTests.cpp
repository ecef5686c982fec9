// The real corvelle's tray icon and panel on a private desktop, seen from outside: through the
// StatusNotifierItem it registers with a fake tray host, over AT-SPI as a screen reader reads it,
// with XTest keys, and at the fake rewrite service.
#include "CorvelleAppHarness.h"
#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "Support/AccessibleApplication.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/FieldApp.h"
#include "Support/XTestKeyboard.h"

#include <X11/X.h>

namespace corvelle::testing {
namespace {

using nlohmann::json;
using Item = FakeStatusNotifierWatcher::Item;
using Controls = std::vector<std::pair<std::string, std::string>>;

const QString draft = "hey can u send me the report from last week when u have a sec";

class TrayTest : public CorvelleAppTest {
protected:
    void SetUp() override {
        CorvelleAppTest::SetUp();
        // Its widgets on the accessibility bus also while accessibility is off; pixels as points.
        extraEnvironment = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_SCALE_FACTOR", "1"}};
    }
    void TearDown() override {
        CorvelleAppTest::TearDown();
        hostless.reset();
    }
    void setAccessibilityEnabled(bool enabled) {
        ASSERT_EQ(desktop().run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Status", "IsEnabled", "b", enabled ? "true" : "false"}),
                  0);
    }

    // Whether the item's tooltip and every picture it offers tell `status`.
    bool showsStatus(const Item& item, const SettingsAppStatus& status) {
        const auto tip = watcher().toolTip(item);
        if (!tip || tip->title != MenuBarIcon::accessibilityLabel(status))
            return false;
        const QList<QImage> images = watcher().iconPixmaps(item);
        for (const QImage& image : images)
            if (image.convertToFormat(QImage::Format_ARGB32_Premultiplied) !=
                MenuBarIcon::render(MenuBarIcon::picture(status), image.width()))
                return false;
        return !images.isEmpty();
    }
    static QList<int> iconSizes(FakeStatusNotifierWatcher& watcher, const Item& item) {
        QList<int> sizes;
        for (const QImage& image : watcher.iconPixmaps(item))
            sizes << image.width();
        return sizes;
    }

    // The panel's window, and whether it shows: its windows only, quick to poll.
    static std::optional<AccessibleNode> panelWindow(pid_t process) {
        for (const AccessibleNode& window : AccessibleApplication(process).windows())
            if (isPanel(window))
                return window;
        return std::nullopt;
    }
    static bool isPanel(const AccessibleNode& window) {
        return window.name == "Corvelle" && window.showing && window.width == 300;
    }
    // Once it has the activation: a key pressed before would go to the window that had it.
    bool openPanel(const Item& item, pid_t process) {
        return watcher().activate(item, QPoint(0, 0)) && waitUntil([&] {
                   const auto window = panelWindow(process);
                   return window && window->active;
               });
    }

    // What is in the panel, read in one walk (other windows, such as the main window or the
    // suggestion's badge, left out).
    struct Panel {
        std::vector<AccessibleNode> objects;

        // The switches and buttons, as a screen reader lists them.
        Controls controls() const {
            Controls found;
            for (const AccessibleNode& node : objects)
                if (node.showing && (node.role == "push button" || node.role == "check box"))
                    found.emplace_back(node.role, node.name);
            return found;
        }
        AccessibleNode find(const std::string& role, const std::string& name) const {
            for (const AccessibleNode& node : objects)
                if (node.role == role && node.name == name)
                    return node;
            ADD_FAILURE() << "no " << role << " \"" << name << "\" in the panel";
            return {};
        }
        std::optional<AccessibleNode> focused() const {
            for (const AccessibleNode& node : objects)
                if (node.focused)
                    return node;
            return std::nullopt;
        }
    };
    static Panel panel(pid_t process) {
        Panel found{AccessibleApplication(process).nodes(isPanel)};
        // What is in it, without the window itself.
        if (!found.objects.empty())
            found.objects.erase(found.objects.begin());
        return found;
    }
    static bool isFocused(pid_t process, const std::string& role, const std::string& name) {
        return waitUntil([&] {
            const auto now = panel(process).focused();
            return now && now->role == role && now->name == name;
        });
    }

    FakeStatusNotifierWatcher& watcher() { return *tray; }

    // The process's window of that size on screen: the main window of a fresh home opens at
    // 900 × 620, onboarding at 860 × 600.
    static constexpr QSize mainSize{900, 620};
    static constexpr QSize onboardingSize{860, 600};
    std::optional<ProgramWindow> shownWindow(pid_t process, QSize size) const {
        for (const auto& window : windows(process))
            if (window.geometry.size() == size)
                return window;
        return std::nullopt;
    }
    static std::string titles(const std::vector<ProgramWindow>& shown) {
        std::string all;
        for (const auto& window : shown)
            all += window.title.toStdString() + " " + std::to_string(window.geometry.width()) + "x" +
                   std::to_string(window.geometry.height()) + "\n";
        return all;
    }
    // Whether a control of that name shows anywhere in the process's windows.
    static bool showsControl(pid_t process, const std::string& name) {
        for (const AccessibleNode& node : AccessibleApplication(process).nodes())
            if (node.showing && node.role == "push button" && node.name == name)
                return true;
        return false;
    }

    // A watcher without a host.
    std::unique_ptr<FakeStatusNotifierWatcher> hostless;
};

// Signed in, trusted and on, with a draft in another application's field: the icon and the panel,
// the switch, "Polish now" and "Quit Corvelle", all on one running Corvelle.
TEST_F(TrayTest, ThePanelPausesCorvellePolishesTheFieldThatHadTheFocusAndQuits) {
    signIn();
    // Reviews only on request, so the one request the service sees is the panel's.
    writeSettings({{"hasCompletedOnboarding", true}, {"autoSuggest", false}});
    service.rewriteStream =
        FakeRewriteService::eventStream({event({{"type", "done"},
                                                {"result", "rewrite"},
                                                {"revised", "Could you send me the report?"},
                                                {"rationale", "Clearer"}})});
    FieldApp app(desktop(), FieldApp::Kind::qtTextEdit, 1, "Compose");
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(app.focus(0));
    ASSERT_TRUE(app.setText(0, draft));
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    const auto item = watcher().waitForItem();
    ASSERT_TRUE(item) << corvelle.errorOutput();

    // The status's picture at the tray's sizes and its label as the tooltip; with a tray, no
    // window of its own opens.
    EXPECT_EQ(iconSizes(watcher(), *item), (QList<int>{16, 22, 32, 48}));
    EXPECT_TRUE(waitUntil([&] { return showsStatus(*item, SettingsAppStatus::on()); }))
        << watcher().toolTip(*item).value_or(FakeStatusNotifierWatcher::ToolTip{}).title.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return corvelle.errorOutput().find("first window: none") != std::string::npos;
    })) << corvelle.errorOutput();
    EXPECT_FALSE(showsMainWindow(pid));
    // The engine holds the draft's field: its review key is claimed.
    ASSERT_TRUE(waitUntil([&] { return isKeyGrabbed(desktop().display(), "p", ControlMask | Mod1Mask); }))
        << corvelle.errorOutput();

    // The host's click: the panel opens at the pointer, under it and on the screen.
    ASSERT_EQ(desktop().run({"xdotool", "mousemove", "900", "12"}), 0);
    ASSERT_TRUE(openPanel(*item, pid)) << "on the bus: " << AccessibleApplication::listApplications();
    const auto window = panelWindow(pid);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->x, 900 - 150);
    EXPECT_EQ(window->y, 12 + 5);
    EXPECT_LE(window->y + window->height, 1024);
    const Panel opened = panel(pid);
    EXPECT_EQ(opened.controls(), (Controls{{"check box", "Writing assistant"},
                                           {"push button", "Polish now"},
                                           {"push button", "Open Corvelle…"},
                                           {"push button", "Quit Corvelle"}}));
    EXPECT_TRUE(opened.find("check box", "Writing assistant").checked);
    EXPECT_TRUE(opened.find("push button", "Polish now").enabled);
    EXPECT_EQ(opened.find("push button", "Polish now").description, "Rewrite the text you're writing");
    const AccessibleNode quit = opened.find("push button", "Quit Corvelle");
    ASSERT_FALSE(quit.actions.empty());
    EXPECT_EQ(quit.actions.front(), "Press");
    EXPECT_EQ(quit.keyBindings.front(), "Ctrl+Q");

    // Tab reaches the switch; Space pauses Corvelle, the icon and tooltip follow, "Polish now"
    // waits; Space again turns it back on.
    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.press("Tab");
    ASSERT_TRUE(isFocused(pid, "check box", "Writing assistant"));
    keyboard.press("space");
    EXPECT_TRUE(waitUntil([&] { return showsStatus(*item, SettingsAppStatus::paused()); }));
    const Panel paused = panel(pid);
    EXPECT_FALSE(paused.find("check box", "Writing assistant").checked);
    EXPECT_EQ(paused.find("check box", "Writing assistant").description, "Turn Corvelle on");
    EXPECT_FALSE(paused.find("push button", "Polish now").enabled);
    keyboard.press("space");
    EXPECT_TRUE(waitUntil([&] { return showsStatus(*item, SettingsAppStatus::on()); }));

    // Tab moves on to "Polish now"; Space closes the panel and the field that had the focus
    // before is reviewed: its text goes to the service and the suggestion shows beside it.
    keyboard.press("Tab");
    ASSERT_TRUE(isFocused(pid, "push button", "Polish now"));
    keyboard.press("space");
    EXPECT_TRUE(waitUntil([&] { return !panelWindow(pid); }));
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/rewrite") == 1; })) << corvelle.errorOutput();
    for (const auto& request : service.requests()) {
        if (request.path == "/v1/rewrite") {
            EXPECT_EQ(json::parse(request.body.toStdString()).value("text", ""), draft.toStdString());
        }
    }
    const auto field = app.geometry(0);
    ASSERT_TRUE(field);
    std::vector<ProgramWindow> shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = windows(pid)).empty(); })) << corvelle.errorOutput();
    for (const auto& suggestion : shown) {
        const QPoint gap = suggestion.geometry.center() - field->center();
        EXPECT_LT(std::hypot(gap.x(), gap.y()), 600)
            << suggestion.geometry.x() << "," << suggestion.geometry.y();
    }
    EXPECT_EQ(app.text(0), draft) << "nothing written without the user's accept";

    // "Quit Corvelle" pressed by a screen reader: status 0, the agent socket and the item gone.
    ASSERT_TRUE(openPanel(*item, pid));
    EXPECT_TRUE(AccessibleApplication(pid).doAction("push button", "Quit Corvelle", "Press"));
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
    EXPECT_TRUE(watcher().waitForUnregistered(*item));
}

// Accessibility off and signed out: the icon asks for the user, the panel leads with both
// warnings (accessibility first), Escape closes it, and Control+Q in it quits.
TEST_F(TrayTest, WithAccessibilityOffAndSignedOutThePanelLeadsWithBothWarnings) {
    setAccessibilityEnabled(false);
    signOut();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    const auto item = watcher().waitForItem();
    ASSERT_TRUE(item) << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return showsStatus(*item, SettingsAppStatus::needsAccessibility()); }));
    // Signed out, the main window opens at start; a panel opened before it would lose the
    // activation to it.
    ASSERT_TRUE(waitUntil([&] { return showsMainWindow(pid); })) << corvelle.errorOutput();

    ASSERT_TRUE(openPanel(*item, pid));
    const Panel opened = panel(pid);
    EXPECT_EQ(opened.controls(), (Controls{{"check box", "Writing assistant"},
                                           {"push button", "Fix"},
                                           {"push button", "Sign In"},
                                           {"push button", "Polish now"},
                                           {"push button", "Open Corvelle…"},
                                           {"push button", "Quit Corvelle"}}));
    EXPECT_FALSE(opened.find("push button", "Polish now").enabled);

    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.press("Escape");
    EXPECT_TRUE(waitUntil([&] { return !panelWindow(pid); }));
    ASSERT_TRUE(openPanel(*item, pid));
    // Keys reach the panel once Tab moves its focus.
    keyboard.press("Tab");
    ASSERT_TRUE(isFocused(pid, "check box", "Writing assistant"));
    keyboard.press("q", /*control=*/true);
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
    EXPECT_TRUE(watcher().waitForUnregistered(*item));
}

// Where nothing shows a tray icon (no watcher, or one without a host, and no XEmbed tray), the
// main window is how the user reaches Corvelle: it opens at start even when all is well.
class NoTrayTest : public TrayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoTrayTest, TheMainWindowOpensAtStart) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    withTray = false;
    if (GetParam())
        hostless = std::make_unique<FakeStatusNotifierWatcher>(
            desktop(), FakeStatusNotifierWatcher::Options{.host = false});
    ChildProcess& corvelle = startServing();
    EXPECT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); })) << corvelle.errorOutput();
    EXPECT_NE(corvelle.errorOutput().find("Tray host: none"), std::string::npos) << corvelle.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoTrayTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AWatcherWithoutAHost" : "NoWatcher"; });

// A first start on a desktop with a tray: onboarding alone; the panel's rows act at once while
// it is on screen; closing the main window leaves Corvelle in the tray.
TEST_F(TrayTest, DuringOnboardingThePanelOpensTheMainWindowAtOnceAndClosingItKeepsCorvelle) {
    signOut();
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    const auto item = watcher().waitForItem();
    ASSERT_TRUE(item) << corvelle.errorOutput();
    ASSERT_TRUE(waitUntil([&] { return shownWindow(pid, onboardingSize).has_value(); }))
        << corvelle.errorOutput();
    EXPECT_EQ(windows(pid).size(), 1u) << titles(windows(pid));

    // "Open Corvelle…": the main window now, onboarding still there; with a tray it offers no Quit
    // of its own.
    ASSERT_TRUE(openPanel(*item, pid));
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Open Corvelle…", "Press",
                                                    panelWindow(pid)->window));
    std::optional<ProgramWindow> main;
    ASSERT_TRUE(waitUntil([&] { return (main = shownWindow(pid, mainSize)).has_value(); }))
        << corvelle.errorOutput();
    EXPECT_TRUE(shownWindow(pid, onboardingSize));
    ASSERT_TRUE(AccessibleApplication(pid).waitFor("list item", "Home"));
    EXPECT_FALSE(showsControl(pid, "Quit Corvelle"));

    // Closed, Corvelle stays: a later start brings the main window back.
    closeWindow(desktop().display(), main->id);
    ASSERT_TRUE(waitUntil([&] { return !shownWindow(pid, mainSize); }))
        << titles(windows(pid)) << corvelle.errorOutput();
    EXPECT_EQ(startAgain(), 0);
    ASSERT_TRUE(waitUntil([&] { return (main = shownWindow(pid, mainSize)).has_value(); }))
        << corvelle.errorOutput();
    closeWindow(desktop().display(), main->id);
    ASSERT_TRUE(waitUntil([&] { return !shownWindow(pid, mainSize); }));

    // The warning's "Sign In": the main window on the Account page, now.
    ASSERT_TRUE(openPanel(*item, pid));
    ASSERT_TRUE(
        AccessibleApplication(pid).doAction("push button", "Sign In", "Press", panelWindow(pid)->window));
    EXPECT_TRUE(waitUntil([&] { return showsControl(pid, "Email or Google"); })) << corvelle.errorOutput();
    EXPECT_TRUE(shownWindow(pid, mainSize));
}

// Where nothing shows a tray icon, the windows are the only door.
class WithoutTrayTest : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        withTray = false;
    }
};

// A first start: onboarding alone, fixed at 860 × 600 and moved by its background; the main
// window with its Quit once onboarding goes. Closed, Corvelle goes on; a later start brings the
// window back, and its Quit ends Corvelle, leaving nothing behind.
TEST_F(WithoutTrayTest, AFirstStartShowsOnboardingAloneThenTheMainWindowWhoseQuitEndsCorvelle) {
    signOut();
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    const std::string& display = desktop().display();
    std::optional<ProgramWindow> onboarding;
    ASSERT_TRUE(waitUntil([&] { return (onboarding = shownWindow(pid, onboardingSize)).has_value(); }))
        << corvelle.errorOutput();
    ASSERT_TRUE(waitUntil([&] { return corvelle.errorOutput().find("is running") != std::string::npos; }));
    EXPECT_NE(corvelle.errorOutput().find("first window: onboarding"), std::string::npos);
    EXPECT_EQ(windows(pid).size(), 1u) << titles(windows(pid));
    const SizeHints hints = sizeHints(display, onboarding->id);
    EXPECT_EQ(hints.minimum, onboardingSize);
    EXPECT_EQ(hints.maximum, onboardingSize) << "not resizable";

    // Dragged by its empty top edge, it follows the pointer once the window manager has the move
    // (which starts where the pointer is by then): the pointer goes on a step at each look.
    const QPoint grip = onboarding->geometry.topLeft() + QPoint(430, 12);
    pressButton(display, grip);
    int step = 0;
    const bool moved = waitUntil([&] {
        step = std::min(step + 1, 300);
        movePointer(display, grip + QPoint(step, step));
        const auto now = shownWindow(pid, onboardingSize);
        const QPoint shift = now ? now->geometry.topLeft() - onboarding->geometry.topLeft() : QPoint();
        return shift.x() >= 20 && shift.y() >= 20;
    });
    releaseButton(display);
    EXPECT_TRUE(moved) << "at " << step;

    // Closed, the main window follows, with its way out.
    closeWindow(display, onboarding->id);
    std::optional<ProgramWindow> main;
    ASSERT_TRUE(waitUntil([&] { return (main = shownWindow(pid, mainSize)).has_value(); }))
        << corvelle.errorOutput();
    EXPECT_FALSE(shownWindow(pid, onboardingSize));
    const auto quit = AccessibleApplication(pid).waitFor("push button", "Quit Corvelle");
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->showing);
    ASSERT_FALSE(quit->keyBindings.empty());
    EXPECT_EQ(quit->keyBindings.front(), "Ctrl+Q");

    // The last window closed: Corvelle goes on serving; a later start brings the window back.
    closeWindow(display, main->id);
    ASSERT_TRUE(waitUntil([&] { return !shownWindow(pid, mainSize); })) << titles(windows(pid));
    EXPECT_TRUE(std::filesystem::exists(paths().socket())) << "still running";
    EXPECT_EQ(startAgain(), 0);
    ASSERT_TRUE(waitUntil([&] { return shownWindow(pid, mainSize).has_value(); })) << corvelle.errorOutput();

    // Its Quit ends Corvelle.
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Quit Corvelle", "Press"));
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
}

// Set up before: the main window opens at start; minimised, a later start brings it back shown
// and active; Control+Q in it ends Corvelle.
TEST_F(WithoutTrayTest, ALaterStartBringsBackTheMinimisedMainWindowAndControlQQuits) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    const std::string& display = desktop().display();
    std::optional<ProgramWindow> main;
    ASSERT_TRUE(waitUntil([&] { return (main = shownWindow(pid, mainSize)).has_value(); }))
        << corvelle.errorOutput();
    // Active for Corvelle too: its own request for the activation, sent once it saw the window
    // mapped, is then ahead of the minimise.
    ASSERT_TRUE(waitUntil([&] {
        for (const AccessibleNode& window : AccessibleApplication(pid).windows())
            if (window.width == mainSize.width() && window.active)
                return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return activeWindow(display) == main->id; }));

    ASSERT_EQ(desktop().run({"xdotool", "windowminimize", std::to_string(main->id)}), 0);
    ASSERT_TRUE(waitUntil([&] { return !shownWindow(pid, mainSize); }))
        << titles(windows(pid)) << corvelle.errorOutput();
    EXPECT_EQ(startAgain(), 0);
    EXPECT_TRUE(waitUntil([&] { return shownWindow(pid, mainSize) && activeWindow(display) == main->id; }))
        << "shown " << titles(windows(pid)) << corvelle.errorOutput();

    XTestKeyboard keyboard(display);
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.press("q", /*control=*/true);
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
}

} // namespace
} // namespace corvelle::testing
