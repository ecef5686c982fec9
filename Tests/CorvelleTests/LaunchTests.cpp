// The real `corvelle`, started as a process without a desktop: its switches, how it ends without
// a display, and a later start handing a sign-in callback to a running Corvelle.

#include "CorvelleEngine/API/WebAuthenticationPresenter.h"
#include "CorvelleEngine/API/WebSignIn.h"
#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Scripted/ScriptedWebAuthentication.h"
#include "CorvelleShared/Account/AccountError.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempDir;
using testing::waitUntil;

using Environment = std::map<std::string, std::string>;

struct Ended {
    int status = -2; // -1: did not exit normally (an abort); -2: still running at the limit
    std::string output;
    std::string errors;
};

// Runs corvelle to its end while this thread's event loop goes on (it may be serving it).
Ended run(const std::vector<std::string>& arguments, const Environment& environment) {
    auto done = std::async(std::launch::async, [&] {
        ChildProcess process(testing::buildDir() / "bin/corvelle", arguments, environment);
        Ended result;
        result.output = process.readRest();
        result.status = process.exitStatus().value_or(-2);
        result.errors = process.errorOutput();
        return result;
    });
    EXPECT_TRUE(waitUntil([&] { return done.wait_for(0s) == std::future_status::ready; }));
    return done.get();
}

const Environment withoutDisplay{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

TEST(CorvelleLaunch, HelpPrintsTheSwitchesAndEndsWithoutNeedingADisplay) {
    const Ended help = run({"--help"}, withoutDisplay);
    EXPECT_EQ(help.status, 0) << help.errors;
    for (const char* option : {"--help", "--onboarding", "--overlay-demo", "--render-snapshots"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << " missing from:\n" << help.output;
    EXPECT_EQ(help.errors, "");
}

TEST(CorvelleLaunch, WithoutADisplayItSaysSoInOneLineAndFails) {
    const struct {
        const char* name;
        Environment environment;
    } cases[] = {
        {"no display named", withoutDisplay},
        {"an X display nobody serves",
         {{"DISPLAY", ":64999"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        {"a platform plug-in that is not there",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "no-such-platform"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended started = run({}, c.environment);
        EXPECT_EQ(started.status, 1) << "not an abort";
        EXPECT_EQ(started.errors.rfind("Corvelle: cannot start without a display: ", 0), 0u)
            << started.errors;
        EXPECT_EQ(std::count(started.errors.begin(), started.errors.end(), '\n'), 1) << started.errors;
    }
}

// The running Corvelle's side is this test: its hand-over socket and a sign-in waiting behind it.
class SecondStartTest : public ::testing::Test {
protected:
    SecondStartTest() {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        running.setAddressTaker([this](const QUrl& url) { return web->receive(url); });
    }

    // A later start of corvelle with `callback`, in a home of its own and without a session bus.
    Ended startWith(const std::string& callback) const {
        return run({callback}, {{"QT_QPA_PLATFORM", "offscreen"},
                                {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                {"HOME", (dir / "home").string()},
                                {"XDG_CONFIG_HOME", (dir / "config").string()},
                                {"XDG_DATA_HOME", (dir / "data").string()},
                                {"XDG_CACHE_HOME", (dir / "cache").string()},
                                {"XDG_DATA_DIRS", (dir / "system").string()},
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()}});
    }

    testing::GuiAppFirst app;
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedWebAuthentication> web = std::make_shared<ScriptedWebAuthentication>();
    WebAuthenticationPresenter presenter{web, clock};
    LocalSocketSingleInstance running{QString::fromStdString((dir / "run").string()), clock};
};

// The first callback a later start hands over ends the waiting sign-in, whatever it carries; the
// code is read out of it afterwards, so one without a code fails the sign-in at once.
TEST_F(SecondStartTest, TheFirstCallbackEndsTheWaitingSignIn) {
    ASSERT_TRUE(running.claim());
    const struct {
        const char* callback;
        std::optional<QString> code;
    } cases[] = {
        {"corvelle://auth/callback?code=abc", "abc"},
        {"corvelle://auth/callback?state=x&code=abc", "abc"},
        {"corvelle://auth/callback?code=abc&state=x", "abc"},
        {"corvelle://auth/callback?error=access_denied", std::nullopt},
        {"corvelle://auth/callback", std::nullopt},
        {"corvelle://auth/callback?code=", std::nullopt},
        {"corvelle://auth/other?code=abc", std::nullopt},
        {"corvelle://login/callback?code=abc", std::nullopt},
    };
    const QUrl page("https://corvelle.test/sign-in?code_challenge=c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        const auto signIn = testing::watch(presenter.present(page));
        ASSERT_TRUE(presenter.isPresenting());
        const Ended later = startWith(c.callback);
        EXPECT_EQ(later.status, 0) << later.errors;
        ASSERT_TRUE(waitUntil([&] { return signIn->done; }));
        ASSERT_TRUE(signIn->value) << "ended with an error";
        EXPECT_EQ(*signIn->value, QUrl(c.callback));
        try {
            const QString code = WebSignIn::code(*signIn->value);
            EXPECT_EQ(std::optional<QString>(code), c.code);
        } catch (const AccountError& error) {
            EXPECT_EQ(c.code, std::nullopt) << "no code taken";
            EXPECT_EQ(error, AccountError::badResponse("the sign-in page returned no code"));
        }
    }

    // Nothing waits now: the later start says so and fails.
    const Ended late = startWith("corvelle://auth/callback?code=late");
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.errors.find("Corvelle: no sign-in is waiting for this address.\n"), std::string::npos)
        << late.errors;
    EXPECT_EQ(late.errors.find("code=late"), std::string::npos) << "the code is never printed";
}

} // namespace
} // namespace corvelle
