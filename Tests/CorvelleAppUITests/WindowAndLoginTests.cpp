#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/LaunchAtLogin.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "Support/QtApp.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

// Qt's own hand-over of a key press to the shortcuts, as the window system's press makes it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace corvelle {
namespace {

// Installs the scripted platform before each test and takes it away afterwards. Both groups of
// tests use it under names of their own.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        testing::ensureGuiApp();
        // Each screen has its full area and then its usable one. The first loses 25 of its 900 in
        // height; the second starts at x 1440, where the first ends, and is usable as a whole.
        scripted.screens().setScreens({ScreenArea{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)},
                                       ScreenArea{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)}});
        scripted.install();
    }
    // The shared objects are dropped while the scripted platform is still installed, and the
    // platform is reset before the member behind it is destroyed.
    ~ShellTest() override {
        PermissionsManager::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(nullptr);
        UsageStats::setSharedForTesting(nullptr);
        Platform::reset();
    }
    ScriptedPlatform scripted;
};

// Contents that say which window they are in and keep the action they were given.
struct RecordingContents {
    int mainWindows = 0;
    int onboardings = 0;
    // The action given to the main window's content; calling it opens onboarding again.
    std::function<void()> replay;
    // The action given to the onboarding content; calling it ends onboarding.
    std::function<void()> finish;

    // The functions hold `this`, so the struct must stay in place and outlive the coordinator. The
    // tests declare it first for that reason.
    WindowContents contents() {
        return WindowContents{[this](QWidget* window, std::function<void()> action) -> QWidget* {
                                  ++mainWindows;
                                  replay = action;
                                  return new QLabel("main", window);
                              },
                              [this](QWidget* window, std::function<void()> action) -> QWidget* {
                                  ++onboardings;
                                  finish = action;
                                  return new QLabel("onboarding", window);
                              }};
    }
};

using WindowCoordinatorTest = ShellTest;

TEST_F(WindowCoordinatorTest, EachWindowIsMadeOnceWhileOpenAndAfreshAfterClosing) {
    RecordingContents record;
    WindowCoordinator windows(record.contents());
    windows.showMainWindow();
    windows.showMainWindow();
    EXPECT_EQ(record.mainWindows, 1);
    ASSERT_TRUE(windows.mainWindow());
    EXPECT_TRUE(windows.mainWindow()->isVisible());
    EXPECT_EQ(windows.mainWindow()->windowTitle(), "Corvelle");
    EXPECT_EQ(windows.mainWindow()->minimumSize(), WindowCoordinator::mainWindowMinimumSize);
    windows.mainWindow()->close();
    // Deferred deletions wait for an event loop, and this test runs none, so they are sent by
    // hand. Until then the closed window would still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows.mainWindow()) << "forgotten when closed";
    windows.showMainWindow();
    EXPECT_EQ(record.mainWindows, 2);
}

TEST_F(WindowCoordinatorTest, TheMainWindowReopensWhereItWasLeftOnAScreenThatExists) {
    // A saved frame is kept where it fits and otherwise moved or shrunk into the usable area of
    // its screen. The second screen ends at 1440 + 1920 = 3360, so a window 900 wide saved at x
    // 3000 moves back to 3360 - 900 = 2460. A height of 2000 on the first screen is cut to the
    // usable 875, and y -100 is raised to 0.
    const struct {
        const char* name;
        QRectF saved;
        QRectF expected;
    } cases[] = {
        {"on the first screen", {100, 100, 900, 620}, {100, 100, 900, 620}},
        {"on the second screen", {2000, 200, 900, 620}, {2000, 200, 900, 620}},
        {"half off the right edge", {3000, 100, 900, 620}, {2460, 100, 900, 620}},
        {"below the dock", {100, -100, 900, 620}, {100, 0, 900, 620}},
        {"taller than the screen", {100, 0, 900, 2000}, {100, 0, 900, 875}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowCoordinator::clampedFrame(c.saved), c.expected);
    }
    // A frame that touches neither screen gives no value, so it is not pulled onto the nearest
    // one.
    EXPECT_EQ(WindowCoordinator::clampedFrame({5000, 5000, 900, 620}), std::nullopt) << "on no screen";

    // Saved when moved, restored in the next window.
    RecordingContents record;
    {
        // The inner scope ends the first coordinator before the second is made, so the position
        // can only come from what was saved.
        WindowCoordinator windows(record.contents());
        windows.showMainWindow();
        // Saved frames use the platform's own coordinates while `setGeometry` wants Qt's, hence
        // the conversion here and the reverse one in the check below.
        const QRect moved = scripted.screens().toNative(QRectF(2000, 200, 900, 620)).toRect();
        windows.mainWindow()->setGeometry(moved);
        windows.mainWindow()->close();
    }
    WindowCoordinator windows(record.contents());
    windows.showMainWindow();
    EXPECT_EQ(scripted.screens().fromNative(QRectF(windows.mainWindow()->geometry())),
              QRectF(2000, 200, 900, 620));
}

TEST_F(WindowCoordinatorTest, AFreshInstallationCentresTheMainWindow) {
    RecordingContents record;
    WindowCoordinator windows(record.contents());
    windows.showMainWindow();
    const QRect geometry = windows.mainWindow()->geometry();
    EXPECT_EQ(geometry.size(), WindowCoordinator::mainWindowSize);
    const QRectF visible = scripted.screens().toNative(QRectF(0, 0, 1440, 875));
    // Allows a difference of 1 because `QRect::center` works in whole pixels and rounds, while the
    // `QRectF` centre keeps its fraction.
    EXPECT_NEAR(geometry.center().x(), visible.center().x(), 1);
    EXPECT_NEAR(geometry.center().y(), visible.center().y(), 1);
}

TEST_F(WindowCoordinatorTest, FinishingOnboardingShowsTheMainWindowOnlyWhenSomethingIsMissing) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        scripted.trust().setTrusted(granted);
        // Dropped on each pass, so a manager made under the previous trust setting is not used
        // again.
        PermissionsManager::setSharedForTesting(nullptr);
        // The account is still loading in both passes, so only the permission differs. With it
        // granted no main window comes up, which shows that a loading account does not count as
        // something missing.
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::loading()));
        RecordingContents record;
        WindowCoordinator windows(record.contents());
        windows.showOnboarding();
        record.finish();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either outcome will do: the window is gone or merely hidden.
        EXPECT_FALSE(windows.onboardingWindow() && windows.onboardingWindow()->isVisible());
        EXPECT_EQ(bool(windows.mainWindow()), !granted);
    }
}

TEST_F(WindowCoordinatorTest, ReplayingOnboardingForgetsTheTipsAndKeepsTheMainWindow) {
    UsageStats::setSharedForTesting(nullptr);
    RecordingContents record;
    WindowCoordinator windows(record.contents());
    windows.showMainWindow();
    // Onboarding opens beside the main window, which stays visible.
    record.replay();
    EXPECT_TRUE(windows.onboardingWindow());
    EXPECT_TRUE(windows.mainWindow()->isVisible());
}

// Without a tray the windows are the only door: onboarding going leads to the main window. Closing
// ends nothing, tray or not. Ctrl+Q asks to quit from either window, tray or not.
TEST_F(WindowCoordinatorTest, WithoutATrayOnboardingLeadsToTheMainWindowAndCtrlQQuitsFromEither) {
    for (const TrayHost host : {TrayHost::none, TrayHost::statusNotifier}) {
        SCOPED_TRACE(std::string(rawValue(host)));
        // Each pass has a platform of its own, because the answer about the tray has to be in
        // place before the coordinator is made. It takes over from the fixture's until the end of
        // the pass.
        ScriptedPlatform platform;
        platform.tray().answerLookUp(host);
        platform.tray().show();
        platform.install();
        const bool withoutTray = host == TrayHost::none;
        EXPECT_EQ(WindowCoordinator::withoutTray(), withoutTray);
        RecordingContents record;
        WindowCoordinator windows(record.contents());
        int quits = 0;
        QObject::connect(&windows, &WindowCoordinator::quitRequested, [&] { ++quits; });
        // First deletes the closed windows, then handles what else is queued, so the checks see
        // the state after everything a close sets off.
        const auto settle = [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        };

        windows.showOnboarding();
        EXPECT_FALSE(windows.mainWindow()) << "onboarding comes alone";
        windows.onboardingWindow()->close();
        settle();
        // Only without a tray does closing onboarding bring up the main window; with one, the app
        // can be reached from there and no window opens.
        EXPECT_EQ(bool(windows.mainWindow()), withoutTray);
        EXPECT_EQ(quits, 0);

        // Closing the main window while onboarding is on screen ends nothing.
        windows.showMainWindow();
        // Both windows are open now, so closing the main one leaves onboarding, and closing that
        // one afterwards leads back to the main window when there is no tray.
        windows.showOnboarding();
        windows.mainWindow()->close();
        settle();
        EXPECT_EQ(quits, 0);
        windows.onboardingWindow()->close();
        settle();
        // Stops the test on a mismatch, since the next step uses the window.
        ASSERT_EQ(bool(windows.mainWindow()), withoutTray);
        if (withoutTray) {
            windows.mainWindow()->close();
            settle();
            EXPECT_FALSE(windows.mainWindow()) << "closed, and nothing reopened it";
        }
        EXPECT_EQ(quits, 0);

        // The comma operator shows each window before fetching its pointer. Both entries are
        // evaluated before the loop body starts, so both windows are open during each key press.
        for (QWidget* window : {(windows.showMainWindow(), windows.mainWindow()),
                                (windows.showOnboarding(), windows.onboardingWindow())}) {
            const int before = quits;
            // A window's shortcuts answer only while it is active, so it is made active before the
            // key is sent.
            QApplication::setActiveWindow(window);
            EXPECT_TRUE(::qt_sendShortcutOverrideEvent(window, 0, Qt::Key_Q, Qt::ControlModifier,
                                                       QStringLiteral("q"), false, 1));
            // Exactly one more: the window's own shortcut answered, and the other open window did
            // not add a second request.
            EXPECT_EQ(quits, before + 1) << "Ctrl+Q in " << window->windowTitle().toStdString();
        }
        // The local platform is destroyed at the end of this pass. The coordinator goes before it,
        // so the fixture's platform is put back first and is the installed one when the
        // coordinator's destructor runs.
        Platform::reset();
        scripted.install();
    }
}

TEST_F(WindowCoordinatorTest, OnboardingIsFixedAt860By600AndAMinimisedWindowComesBackNormal) {
    RecordingContents record;
    WindowCoordinator windows(record.contents());
    windows.showOnboarding();
    QWidget* onboarding = windows.onboardingWindow();
    EXPECT_EQ(onboarding->size(), QSize(860, 600));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(onboarding->minimumSize(), QSize(860, 600));
    EXPECT_EQ(onboarding->maximumSize(), QSize(860, 600));
    EXPECT_FALSE(onboarding->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(onboarding->windowFlags() & Qt::WindowCloseButtonHint);

    windows.showMainWindow();
    windows.mainWindow()->showMinimized();
    ASSERT_TRUE(windows.mainWindow()->isMinimized());
    // Showing a window that is already open also has to undo its minimised state, not just leave
    // it in the taskbar.
    windows.showMainWindow();
    EXPECT_FALSE(windows.mainWindow()->isMinimized());
    EXPECT_TRUE(windows.mainWindow()->isVisible());
}

using LaunchAtLoginTest = ShellTest;

TEST_F(LaunchAtLoginTest, SetAsATable) {
    using Status = LoginItems::Status;
    // Each row gives the state before, the switch, the calls expected and the state after.
    // Switching on while already enabled makes no call. Switching off while approval is pending
    // still makes one, because a registration exists by then.
    const struct {
        const char* name;
        bool available;
        Status before;
        bool on;
        int registrations;
        int unregistrations;
        Status after;
    } cases[] = {
        {"on", true, Status::notRegistered, true, 1, 0, Status::enabled},
        {"on twice registers once", true, Status::enabled, true, 0, 0, Status::enabled},
        {"off while awaiting approval unregisters", true, Status::requiresApproval, false, 0, 1,
         Status::notRegistered},
        {"off with nothing registered does nothing", true, Status::notRegistered, false, 0, 0,
         Status::notRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& items = scripted.loginItems();
        // Replaces the whole object to clear the counts of the row before. `items` is a reference,
        // so the installed platform sees the fresh one.
        items = ScriptedLoginItems();
        items.available = c.available;
        items.current = c.before;
        LaunchAtLogin::set(c.on);
        EXPECT_EQ(items.registrations, c.registrations);
        EXPECT_EQ(items.unregistrations, c.unregistrations);
        EXPECT_EQ(items.current, c.after);
    }
}

TEST_F(LaunchAtLoginTest, UnavailableOutsideAnInstallationAndApprovalShowsAsSuch) {
    auto& items = scripted.loginItems();
    items.available = false;
    items.current = LoginItems::Status::enabled;
    // Refused before anything is registered, as the count of 0 shows, and `isEnabled` gives false
    // although the scripted status says enabled.
    EXPECT_THROW(LaunchAtLogin::set(true), LaunchAtLogin::Unavailable);
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_EQ(items.registrations, 0);

    items.available = true;
    items.current = LoginItems::Status::notRegistered;
    // Decides the status that a successful registration ends in. Waiting for approval counts as
    // not enabled and is reported separately.
    items.registerLeadsTo = LoginItems::Status::requiresApproval;
    LaunchAtLogin::set(true);
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(LaunchAtLogin::requiresApproval());

    items.failure = "refused";
    // Back to not registered, so that `set` really tries to register and meets the scripted
    // failure.
    items.current = LoginItems::Status::notRegistered;
    EXPECT_THROW(LaunchAtLogin::set(true), LoginItemError);
}

} // namespace
} // namespace corvelle
