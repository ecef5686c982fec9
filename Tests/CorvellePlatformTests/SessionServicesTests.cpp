// The session-bus services on a private desktop: the accessibility trust against the real
// accessibility bus launcher, and desktop notices against a notification server of our own.
#include "CorvellePlatform/Linux/A11yStatusTrust.h"
#include "CorvellePlatform/Linux/FreedesktopNotifications.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FakeNotificationServer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotificationServer;
using testing::waitUntil;

// Registered during static initialisation, before any test runs. All tests here use this one
// desktop app, so a setting such as the accessibility switch can carry over from one test to the
// next.
auto* const desktopApp = testing::registerDesktopApp(/*accessibility=*/true);

class SessionServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before the failure check, so a machine that can't run the desktop reports
        // a skip and not an error. Either outcome in SetUp keeps the test body from running.
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
    }

    // Sets the desktop's accessibility switch from outside Corvelle, as its settings do.
    void setAccessibility(bool on) {
        // A failed ASSERT in this void helper returns only from the helper; the calling test
        // carries on with the failure recorded.
        ASSERT_EQ(
            desktopApp->desktop().run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                                       "org.a11y.Status", "IsEnabled", "b", on ? "true" : "false"},
                                      nullptr),
            0);
    }
};

TEST_F(SessionServicesTest, TrustIsReadWithoutWaitingAndFollowsTheDesktopsSwitch) {
    // Start from a known state, so that the untrusted answer below comes from the switch and not
    // from what an earlier test left.
    setAccessibility(false);
    A11yStatusTrust trust;
    QList<bool> answers;
    QObject::connect(&trust, &AccessibilityTrust::answered, [&](bool trusted) { answers.append(trusted); });
    EXPECT_FALSE(trust.hasAnswered()) << "nothing is waited for in the constructor";
    ASSERT_TRUE(waitUntil([&] { return trust.hasAnswered(); }));
    EXPECT_FALSE(trust.isTrusted());

    // Switched on elsewhere: the launcher's change signal brings the answer, no poll needed.
    answers.clear();
    setAccessibility(true);
    ASSERT_TRUE(waitUntil([&] { return trust.isTrusted(); }));
    // Off again first: with the switch still on, the wait after the request would pass without the
    // request doing anything.
    setAccessibility(false);
    ASSERT_TRUE(waitUntil([&] { return !trust.isTrusted(); }));

    // Asked for: Corvelle throws the switch itself.
    trust.request();
    ASSERT_TRUE(waitUntil([&] { return trust.isTrusted(); }));
    std::string value;
    desktopApp->desktop().run(
        {"busctl", "--user", "get-property", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled"},
        &value);
    // Read back through busctl, independently of the trust object; it prints the type, then the
    // value.
    EXPECT_EQ(value, "b true\n");
}

TEST_F(SessionServicesTest, AFrozenLauncherNeverStallsTheEventLoop) {
    A11yStatusTrust trust;
    // The constructor's own read must finish before the launcher is frozen, or its answer would be
    // counted among those below.
    ASSERT_TRUE(waitUntil([&] { return trust.hasAnswered(); }));
    const pid_t launcher = desktopApp->desktop().accessibilityLauncherPid();
    // kill() treats 0 and negative numbers as process groups, so a failed lookup must stop the
    // test here.
    ASSERT_GT(launcher, 0);
    ::kill(launcher, SIGSTOP);
    int answers = 0;
    QObject::connect(&trust, &AccessibilityTrust::answered, [&] { ++answers; });
    QElapsedTimer elapsed;
    elapsed.start();
    trust.refresh();
    trust.refresh(); // a second read while one is under way waits for it
    EXPECT_LT(elapsed.elapsed(), 100) << "the reads return at once";
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    // The stopped launcher can't reply, so this answer has to come from the trust giving up by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return answers >= 1; }, 10s));
    EXPECT_FALSE(trust.isTrusted()) << "no answer counts as not trusted";
    // Ten ticks of 50 ms mean the loop turned for about half a second.
    EXPECT_GE(ticks, 10) << "the loop ran while the launcher was silent";
    ::kill(launcher, SIGCONT);
    // The second refresh still gets its own answer.
    ASSERT_TRUE(waitUntil([&] { return answers >= 2; }, 10s));
}

TEST_F(SessionServicesTest, ANoticeReachesTheServerWithItsTitleBodyAndEntry) {
    // Announcing "body-markup" is what makes the escaped body below the expected one.
    FakeNotificationServer server(desktopApp->desktop().sessionBusAddress(), {"body", "body-markup"});
    ASSERT_EQ(server.failure(), "");
    FreedesktopNotifications notifications;
    notifications.post("Corvelle now polishes Slack and Gmail in Cursor", "Restart <Cursor> & apply.");
    ASSERT_TRUE(waitUntil([&] { return server.notices().size() == 1; }));
    const auto& notice = server.notices().first();
    EXPECT_EQ(notice.application, "Corvelle");
    EXPECT_EQ(notice.summary, "Corvelle now polishes Slack and Gmail in Cursor");
    EXPECT_EQ(notice.body, "Restart &lt;Cursor&gt; &amp; apply.") << "escaped for a server that reads markup";
    EXPECT_EQ(notice.hints.value("desktop-entry"), "app.corvelle.Corvelle");
    EXPECT_EQ(server.capabilityReads(), 1);
}

TEST_F(SessionServicesTest, WithoutANotificationServerNothingIsPostedAndNothingWaits) {
    FreedesktopNotifications notifications;
    QElapsedTimer elapsed;
    elapsed.start();
    notifications.post("title", "body");
    EXPECT_LT(elapsed.elapsed(), 100);
    // A server that comes later sees nothing of the earlier notice.
    bool settled = false;
    // Gives any delayed work of the post time to run before a server exists.
    QTimer::singleShot(500, [&] { settled = true; });
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    FakeNotificationServer server(desktopApp->desktop().sessionBusAddress());
    ASSERT_EQ(server.failure(), "");
    // The flag is already true, so this second wait runs until it turns false, leaving a late
    // notice 300 ms to arrive.
    QTimer::singleShot(300, [&] { settled = false; });
    ASSERT_TRUE(waitUntil([&] { return !settled; }));
    EXPECT_TRUE(server.notices().isEmpty());
    EXPECT_EQ(server.capabilityReads(), 0);
}

} // namespace
} // namespace corvelle
