/*
 * Drives the tray icon and its panel on a scripted platform and checks that both follow the app's
 * status. That status comes from three inputs: accessibility trust, the shared account model and
 * the enabled setting. Each test sets its inputs, creates the tray item, shows it and answers the
 * tray look-up by hand. After a later change of input it lets the event loop run before looking at
 * the tray, since updates may still be queued.
 */
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleAppUI/Tray/MenuBarContentView.h"
#include "CorvelleAppUI/Tray/MenuBarExtra.h"
#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "CorvelleAppUI/Tray/MenuBarPanel.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "KitTestSupport.h"

#include <QCoreApplication>

namespace corvelle {
namespace {

class MenuBarExtraTest : public testing::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        testing::resetViewStores();
        // Untrusted and signed out is the starting point, so a test that wants the plain "on"
        // status has to change both.
        platform.trust().setTrusted(false);
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedOut()));
    }
    void TearDown() override {
        // The tray item goes first, while the stores and the platform it works with are still in
        // place.
        extra.reset();
        testing::resetViewStores();
        KitTest::TearDown();
    }
    // Delivers what is already posted, then runs the loop once more for events that arose from it.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The tray shows the status's own icon and its label.
    ::testing::AssertionResult shows(const SettingsAppStatus& status) {
        const ScriptedTrayIcon& tray = platform.tray();
        // Copies of a QIcon share its cache key, so this passes for the status's own cached icon
        // and not for another that merely looks the same.
        if (tray.icon().cacheKey() != MenuBarIcon::image(status).cacheKey())
            return ::testing::AssertionFailure() << "another icon; tooltip " << tray.toolTip().toStdString();
        if (tray.toolTip() != MenuBarIcon::accessibilityLabel(status))
            return ::testing::AssertionFailure() << "tooltip " << tray.toolTip().toStdString();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<MenuBarExtra> extra;
    int mainWindowOpenings = 0;
};

TEST_F(MenuBarExtraTest, TheIconAndTooltipFollowTheStatus) {
    extra = std::make_unique<MenuBarExtra>([this] { ++mainWindowOpenings; });
    std::vector<TrayHost> hosts;
    // Connected before show(), so that no announcement is missed; comparing the whole list below
    // also proves there was just one.
    QObject::connect(extra.get(), &MenuBarExtra::hostKnown, [&](TrayHost host) { hosts.push_back(host); });
    extra->show();
    EXPECT_TRUE(platform.tray().isShown());
    platform.tray().answerLookUp(TrayHost::statusNotifier);
    EXPECT_EQ(hosts, std::vector<TrayHost>{TrayHost::statusNotifier});
    EXPECT_EQ(extra->host(), TrayHost::statusNotifier);

    EXPECT_TRUE(shows(SettingsAppStatus::needsAccessibility()));
    EXPECT_EQ(platform.tray().toolTip(), "Corvelle: Needs Accessibility");
    platform.trust().setTrusted(true);
    PermissionsManager::shared().refresh();
    settle();
    // Both needs were open from the start: accessibility is named first, and the missing sign-in
    // shows once trust is granted.
    EXPECT_TRUE(shows(SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn)));
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedIn({})));
    // A new account model is seen at the next change of any input.
    AppSettings::shared().setIsEnabled(false);
    settle();
    EXPECT_TRUE(shows(SettingsAppStatus::paused()));
    EXPECT_EQ(platform.tray().toolTip(), "Corvelle: Paused");
    AppSettings::shared().setIsEnabled(true);
    settle();
    EXPECT_TRUE(shows(SettingsAppStatus::on()));
}

// At start the desktop's first answer on accessibility takes a moment: until it comes the icon
// claims nothing is missing.
TEST_F(MenuBarExtraTest, UntilTheDesktopFirstAnswersTheIconShowsThePlainMark) {
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedIn({})));
    // Held before the tray item exists, so that no answer can slip in ahead of the checks.
    platform.trust().holdAnswers(true);
    extra = std::make_unique<MenuBarExtra>([this] { ++mainWindowOpenings; });
    extra->show();
    platform.tray().answerLookUp(TrayHost::statusNotifier);
    settle();
    ASSERT_FALSE(PermissionsManager::shared().hasAnswered());
    EXPECT_EQ(platform.tray().icon().cacheKey(), MenuBarIcon::image(SettingsAppStatus::on()).cacheKey());
    // The label of the "on" status is longer, "Corvelle: Corvelle is on", so shows() would fail
    // here and icon and tooltip are compared separately.
    EXPECT_EQ(platform.tray().toolTip(), "Corvelle");
    // "Not trusted" changes no value, yet it is the answer.
    platform.trust().holdAnswers(false);
    platform.trust().answer();
    settle();
    EXPECT_TRUE(shows(SettingsAppStatus::needsAccessibility()));
}

TEST_F(MenuBarExtraTest, AClickOpensThePanelAtThePointerAndItsSwitchPauses) {
    platform.trust().setTrusted(true);
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedIn({})));
    extra = std::make_unique<MenuBarExtra>([this] { ++mainWindowOpenings; });
    extra->show();
    platform.tray().answerLookUp(TrayHost::statusNotifier);
    EXPECT_TRUE(shows(SettingsAppStatus::on()));

    // Without an icon rectangle the panel is placed by the pointer alone.
    platform.tray().activate({std::nullopt, QPoint(700, 10)});
    MenuBarPanel& panel = extra->panel();
    ASSERT_TRUE(panel.isVisible());
    // At the pointer, below the scripted display's 25-point bar.
    EXPECT_EQ(panel.pos(), QPoint(550, 25));

    auto* toggle = extra->content().findChild<ToggleSwitch*>();
    ASSERT_TRUE(toggle);
    toggle->trigger();
    settle();
    // The switch writes the shared setting, and the tray picks up the pause from there.
    EXPECT_FALSE(AppSettings::shared().isEnabled());
    EXPECT_TRUE(shows(SettingsAppStatus::paused()));

    // The icon again closes it.
    platform.tray().activate({std::nullopt, QPoint(700, 10)});
    EXPECT_FALSE(panel.isVisible());
    // Neither the clicks on the icon nor the switch may call the main window callback.
    EXPECT_EQ(mainWindowOpenings, 0);
}

} // namespace
} // namespace corvelle
