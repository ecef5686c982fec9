/*
 * Checks that the settings pages' live permissions combine accessibility trust, account state, the
 * enabled setting and an environment override into one status. The first test builds a new reader
 * for each combination of inputs, while the second keeps one reader alive and records the status
 * at each change signal. Both feed it through the scripted platform and the shared stores, so
 * those stores are reset around every test.
 */
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "KitTestSupport.h"

#include <QCoreApplication>
#include <vector>

namespace corvelle {
namespace {

class LivePermissionsTest : public testing::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        testing::resetViewStores();
    }
    // The stores go while the scripted platform is still installed, since the base teardown resets
    // the platform.
    void TearDown() override {
        testing::resetViewStores();
        KitTest::TearDown();
    }
};

// The rule over trusted × account state × enabled × override: with an override the live trust
// and account are ignored entirely, but the enabled setting still decides between on and paused.
TEST_F(LivePermissionsTest, StatusOverTheLiveInputsOrTheOverride) {
    const std::vector<AccountState> accounts{AccountState::signedIn(AccountProfile{}),
                                             AccountState::signedOut(), AccountState::loading(),
                                             AccountState::unavailable("Down.")};
    const std::vector<std::optional<SettingsPermissionsState>> overrides{
        std::nullopt,
        SettingsPermissionsState{false, SettingsAccountNeed::signIn},
        SettingsPermissionsState{true, std::nullopt},
        SettingsPermissionsState{true, SettingsAccountNeed::signIn},
    };
    for (const bool trusted : {false, true})
        for (const AccountState& account : accounts)
            for (const bool enabled : {false, true})
                for (const auto& override : overrides) {
                    platform.trust().setTrusted(trusted);
                    platform.trust().refresh();
                    // Drops the manager of the previous case, so the next use makes one after the
                    // trust above has been set.
                    PermissionsManager::setSharedForTesting(nullptr);
                    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, account));
                    AppSettings::shared().setIsEnabled(enabled);
                    QWidget host;
                    if (override)
                        EnvironmentScope::on(&host).set(settingsPermissionsOverride, override);
                    SettingsLivePermissions live(&host);

                    // With trust false, a signed-out account and the override {true, nullopt}, the
                    // expected inputs are {true, nullopt}: the override replaces both values, not
                    // just the missing one.
                    const SettingsPermissionsState inputs =
                        override.value_or(SettingsPermissionsState{trusted, settingsAccountNeed(account)});
                    EXPECT_EQ(live.state(), inputs);
                    EXPECT_EQ(live.hasOverride(), override.has_value());
                    EXPECT_EQ(live.status(), SettingsAppStatus::of(inputs, enabled))
                        << "trusted " << trusted << ", account " << int(account.kind()) << ", enabled "
                        << enabled << ", override " << override.has_value();
                }
}

TEST_F(LivePermissionsTest, ChangesArriveOnceTheStoresHoldTheNewValues) {
    platform.trust().setTrusted(false);
    PermissionsManager::setSharedForTesting(nullptr);
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::loading()));
    // On the heap because the window's layout takes it over; the reader below is a local, so it is
    // gone before teardown deletes the window.
    auto* host = new QWidget;
    QWidget* w = window(host);
    SettingsLivePermissions live(host);
    std::vector<SettingsAppStatus> seen;
    // Reads the status inside the signal, so a signal sent before the store holds its new value
    // would record the old status.
    QObject::connect(&live, &SettingsLivePermissions::changed, [&] { seen.push_back(live.status()); });

    platform.trust().setTrusted(true);
    PermissionsManager::shared().refresh();
    QCoreApplication::sendPostedEvents();
    AppSettings::shared().setIsEnabled(false); // announced before it is stored
    QCoreApplication::sendPostedEvents();
    // Set on the enclosing window rather than the host, so it has to reach the reader by
    // inheritance. The account need outranks the pause still in force.
    EnvironmentScope::on(w).set(settingsPermissionsOverride,
                                SettingsPermissionsState{true, SettingsAccountNeed::signIn});
    QCoreApplication::sendPostedEvents();
    EnvironmentScope::on(w).set(settingsPermissionsOverride, std::nullopt);
    QCoreApplication::sendPostedEvents();

    // The whole sequence must match, so a repeated or missing signal fails too. The last entry is
    // paused because the setting is still off once the override goes.
    const std::vector<SettingsAppStatus> expected{
        SettingsAppStatus::on(), SettingsAppStatus::paused(),
        SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn), SettingsAppStatus::paused()};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace corvelle
