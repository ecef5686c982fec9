// The Account page with the whole service client: the fake rewrite service over real HTTP, the
// session in a private Secret Service's keyring, the browser played by the fixture program
// (Fixtures/AccountSignInFixture), which runs on that Secret Service's session bus.
#include "Support/ChildProcess.h"
#include "Support/PrivateSecretService.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

TEST(AccountSignInTest, SignsInShowsTheProfileSignsOutAndCancelsAWaitingSignIn) {
    testing::TempDir dir;
    testing::PrivateSecretService secrets(dir.path(), testing::PrivateSecretService::Keyring::running);
    if (!secrets.failure().empty())
        GTEST_SKIP() << "no private Secret Service here: " << secrets.failure();
    std::map<std::string, std::string> environment(secrets.environment().begin(),
                                                   secrets.environment().end());
    environment["QT_QPA_PLATFORM"] = "offscreen";
    for (const char* hint :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment[hint] = "";
    testing::ChildProcess fixture(testing::buildDir() / "fixtures" / "AccountSignInFixture", {}, environment);
    const auto line = fixture.readLine(60s);
    ASSERT_TRUE(line) << fixture.errorOutput();
    EXPECT_EQ(fixture.exitStatus(), 0) << fixture.errorOutput();

    const auto seen = nlohmann::json::parse(*line);
    EXPECT_EQ(seen["startsSignedOut"], true);
    EXPECT_EQ(seen["busyWhileSigningIn"], true);
    EXPECT_EQ(seen["signedIn"], true);
    EXPECT_EQ(seen["rows"], "ada@example.com|Sign out");
    EXPECT_EQ(seen["tokenInKeyring"], true);
    EXPECT_EQ(seen["signedOut"], true);
    EXPECT_EQ(seen["tokenAfterSignOut"], false);
    EXPECT_EQ(seen["presenting"], true);
    EXPECT_EQ(seen["endedAtOnce"], true);
    EXPECT_EQ(seen["noFailureShown"], true);
    EXPECT_EQ(seen["buttonsBack"], true);
    EXPECT_EQ(seen["exchanges"], 1);
    EXPECT_EQ(seen["signOutSent"], true);
}

} // namespace
} // namespace corvelle
