/*
 * Drives an AppUpdates store through a scripted updater and checks what passes between them in
 * both directions. The fixture listens to the store's change signals and keeps the announced
 * values in lists, while the updater records the writes and check requests that reach it. Tests
 * act on one side and then compare these histories, so a lost, doubled or echoed message shows up.
 * The last test looks at the shared store, which has no updater.
 */
#include "CorvelleShared/Settings/AppUpdates.h"
#include "Support/ScriptedAppUpdater.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::ScriptedAppUpdater;

class AppUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&updates, &AppUpdates::canCheckChanged, [this](bool v) { canCheck.push_back(v); });
        QObject::connect(&updates, &AppUpdates::installsAutomaticallyChanged,
                         [this](bool v) { installs.push_back(v); });
        QObject::connect(&updates, &AppUpdates::waitingVersionChanged,
                         [this](const std::optional<QString>& v) { versions.push_back(v); });
    }

    AppUpdates updates;
    // The fixture keeps its own reference, so a test can destroy a store and still make the
    // updater report.
    std::shared_ptr<ScriptedAppUpdater> updater = std::make_shared<ScriptedAppUpdater>();
    // Repeats are kept, so a comparison shows how often a signal fired as well as its last value.
    std::vector<bool> canCheck, installs;
    std::vector<std::optional<QString>> versions;
};

TEST_F(AppUpdatesTest, WithoutAnUpdaterOnlyTheStoreChanges) {
    EXPECT_FALSE(updates.isAvailable());
    EXPECT_FALSE(updates.canCheck());
    EXPECT_FALSE(updates.installsAutomatically());
    EXPECT_EQ(updates.waitingVersion(), std::nullopt);
    // With nothing connected the store holds the value itself. That value is provisional: connect
    // below replaces this true with the updater's false and does not push it across.
    updates.setInstallsAutomatically(true);
    EXPECT_TRUE(updates.installsAutomatically());
    updates.checkForUpdates();
    EXPECT_FALSE(updates.isAvailable());

    // Connecting later takes the updater's own setting.
    updates.connect(updater);
    EXPECT_FALSE(updates.installsAutomatically());
    EXPECT_TRUE(updater->writes.empty());
}

TEST_F(AppUpdatesTest, ConnectingMirrorsTheUpdaterWithoutWritingToIt) {
    // Both values are set before connect, because connect is what reads the updater's current
    // state.
    updater->installs = true;
    updater->canCheck = false;
    updates.connect(updater);
    EXPECT_TRUE(updates.isAvailable());
    EXPECT_FALSE(updates.canCheck());
    EXPECT_TRUE(updates.installsAutomatically());
    EXPECT_TRUE(updater->writes.empty());
    // canCheck is false at this point, yet both requests reach the updater: the store neither
    // filters them by canCheck nor merges them.
    updates.checkForUpdates();
    updates.checkForUpdates();
    EXPECT_EQ(updater->checks, 2);
}

TEST_F(AppUpdatesTest, TheSwitchAndTheUpdaterFollowEachOtherWithoutEcho) {
    updater->installs = true;
    updates.connect(updater);
    installs.clear();

    // This change and the updater's notice of it must give one write and one announcement
    // together. Writing again on the notice would send the value round in a loop.
    updates.setInstallsAutomatically(false);
    EXPECT_EQ(updater->writes, std::vector{false});
    updater->reportInstalls(false); // the updater's own notice of the change
    EXPECT_EQ(updater->writes, std::vector{false});
    EXPECT_EQ(installs, std::vector{false});

    updater->reportInstalls(true); // changed in the updater itself
    EXPECT_TRUE(updates.installsAutomatically());
    EXPECT_EQ(updater->writes, std::vector{false});
    EXPECT_EQ(installs, (std::vector{false, true}));

    // Setting the same value again is announced but writes nothing.
    updates.setInstallsAutomatically(true);
    EXPECT_EQ(installs, (std::vector{false, true, true}));
    EXPECT_EQ(updater->writes, std::vector{false});
}

TEST_F(AppUpdatesTest, EveryReportedCheckValueIsCopied) {
    updates.connect(updater);
    canCheck.clear();
    // Repeated values are forwarded too, unlike an installs report that matches the current value:
    // five reports give five announcements.
    for (bool value : {true, true, false, false, true})
        updater->reportCanCheck(value);
    EXPECT_EQ(canCheck, (std::vector{true, true, false, false, true}));
    EXPECT_TRUE(updates.canCheck());
}

TEST_F(AppUpdatesTest, WaitingVersionIsAnnouncedEachTimeAndLeavesTheUpdaterAlone) {
    updates.connect(updater);
    updates.setWaitingVersion(QString("2.3.0"));
    updates.setWaitingVersion(std::nullopt);
    // Already nullopt, but still announced, so the history ends with two nullopt entries.
    updates.setWaitingVersion(std::nullopt);
    EXPECT_EQ(versions, (std::vector<std::optional<QString>>{QString("2.3.0"), std::nullopt, std::nullopt}));
    EXPECT_TRUE(updater->writes.empty());
    EXPECT_EQ(updater->checks, 0);
}

TEST_F(AppUpdatesTest, ASecondUpdaterReplacesTheFirst) {
    updates.connect(updater);
    auto second = std::make_shared<ScriptedAppUpdater>();
    second->installs = true;
    // From here the first updater must get nothing, although the fixture still keeps it alive.
    updates.connect(second);
    EXPECT_TRUE(updates.installsAutomatically());
    updates.checkForUpdates();
    updates.setInstallsAutomatically(false);
    EXPECT_EQ(second->checks, 1);
    EXPECT_EQ(second->writes, std::vector{false});
    EXPECT_EQ(updater->checks, 0);
    EXPECT_TRUE(updater->writes.empty());
}

TEST_F(AppUpdatesTest, AnUpdaterOutlivingTheStoreReportsIntoNothing) {
    auto store = std::make_unique<AppUpdates>();
    store->connect(updater);
    // Destroys the store while the updater lives on. The reports below would touch freed memory if
    // the updater still called into it.
    store.reset();
    updater->reportCanCheck(false);
    updater->reportInstalls(true);
    EXPECT_TRUE(updater->writes.empty());
}

TEST(AppUpdatesShared, StartsUnavailable) {
    // No updater is connected in a build without an update feed.
    EXPECT_FALSE(AppUpdates::shared().isAvailable());
    EXPECT_FALSE(AppUpdates::shared().canCheck());
    // Comparing addresses shows that both calls return the same object, not equal copies.
    EXPECT_EQ(&AppUpdates::shared(), &AppUpdates::shared());
}

} // namespace
} // namespace corvelle
