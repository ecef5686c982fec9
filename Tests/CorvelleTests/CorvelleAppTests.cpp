// The real corvelle on a private desktop (CorvelleAppHarness.h), with a notification server of
// the test's own.
#include "CorvelleAppHarness.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleShared/Theme/Theme.h"
#include "Support/AccessibleApplication.h"
#include "Support/FakeNotificationServer.h"
#include "Support/FieldApp.h"
#include "Support/XTestKeyboard.h"

#include <X11/X.h>
#include <sys/wait.h>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const QString sentence =
    "i wanted to ask if you could maybe send me the report from last week when you have time";
const QString rewrite = "Could you send me last week's report when you have time?";

TEST_F(CorvelleAppTest, ItStartsServesTheAgentSocketAndWritesTheLauncher) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& corvelle = startServing();
    const std::string launcher = readFile(paths().shim());
    const auto agent = buildDir() / "bin/corvelle-agent";
    EXPECT_NE(launcher.find("agent='" + agent.string() + "'"), std::string::npos) << launcher;
    EXPECT_EQ(::access(agent.c_str(), X_OK), 0) << "the launcher points at an agent tool that exists";
    // Signed in and trusted, with a tray: no window opens.
    EXPECT_TRUE(waitUntil([&] { return corvelle.errorOutput().find("is running") != std::string::npos; }));
    EXPECT_TRUE(waitUntil([&] { return service.count("/v1/me") == 1; })) << "the session was read";
    EXPECT_TRUE(waitUntil([&] {
        return corvelle.errorOutput().find("first window: none") != std::string::npos;
    })) << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil(
        [&] { return corvelle.errorOutput().find("Tray host: statusNotifier") != std::string::npos; }));
    EXPECT_FALSE(showsMainWindow(corvelle.pid()));
}

TEST_F(CorvelleAppTest, SigtermQuitsInOrderAndKillNineIsRecoveredFrom) {
    signIn();
    // A tool whose file already shows polishing: the first pass records it in the settings.
    writeFile(home / "home/.cursor/mcp.json",
              json{{"mcpServers",
                    {{"slack",
                      {{"command", paths().shim().string()},
                       {"args",
                        {"proxy", "--agent", "cursor", "--server", "slack", "--connector", "slack", "--",
                         "npx", "-y", "@modelcontextprotocol/server-slack"}}}}}}}
                  .dump(2));
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& first = startServing();
    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.exitStatus(), 0) << first.errorOutput();
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
    EXPECT_FALSE(std::filesystem::exists(home / "run/corvelle.sock"));
    EXPECT_EQ(settings().value("polishedAgents", json::array()), json::array({"cursor"}))
        << "settings written";

    ChildProcess& second = startServing();
    ::kill(second.pid(), SIGKILL);
    second.wait();
    EXPECT_TRUE(std::filesystem::exists(paths().socket())) << "left behind by the killed one";
    ChildProcess& third = startServing();
    EXPECT_TRUE(answers(home / "run/corvelle.sock")) << "the lock and the hand-over socket are taken over";
    EXPECT_EQ(startAgain(), 0);
    EXPECT_TRUE(waitUntil([&] { return showsMainWindow(third.pid()); }));
}

TEST_F(CorvelleAppTest, ASecondStartShowsTheFirstsMainWindowAndContinuesItsSignIn) {
    signOut();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& first = startServing();
    // Signed out: the main window opens at start. Closed, a second start brings it back.
    ASSERT_TRUE(waitUntil([&] { return showsMainWindow(first.pid()); })) << first.errorOutput();
    for (const auto& window : windows(first.pid()))
        closeWindow(desktop().display(), window.id);
    ASSERT_TRUE(waitUntil([&] { return !showsMainWindow(first.pid()); }));
    EXPECT_EQ(startAgain(), 0);
    ASSERT_TRUE(waitUntil([&] { return showsMainWindow(first.pid()); }));

    // The user follows Home's "Sign In" to the Account page and starts a sign-in there; the
    // browser opens the service's page.
    const AccessibleApplication window(first.pid());
    ASSERT_TRUE(window.waitFor("push button", "Sign In"));
    ASSERT_TRUE(window.doAction("push button", "Sign In", "Press"));
    ASSERT_TRUE(window.waitFor("push button", "Email or Google"));
    ASSERT_TRUE(window.doAction("push button", "Email or Google", "Press"));
    const QUrl page = openedPage();
    EXPECT_EQ(page.path(), "/sign-in");
    // The page ends at the callback address, which the browser opens: a second corvelle.
    const std::string callback = callbackOf(page);
    ASSERT_EQ(callback.rfind("corvelle://auth/callback?code=", 0), 0u) << callback;
    EXPECT_EQ(startAgain({callback}), 0);
    EXPECT_TRUE(waitUntil([&] { return service.count("/v1/session/exchange") == 1; })) << first.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return service.count("/v1/me") >= 1; }));
    EXPECT_TRUE(*finish(KeychainStore::hasSessionToken()).value) << "the session is kept";
    EXPECT_EQ(first.errorOutput().find(callback.substr(callback.find("code="))), std::string::npos)
        << "the one-time code is never logged";
}

// Browsers hand corvelle: addresses to the desktop's opener, which starts the launcher registered
// for the scheme: the hidden one a build's corvelle writes, or the one cmake installs (the package
// holds the same). xdg-open in a session that names no desktop (a plain window manager) runs its
// generic mode, which takes the Exec line's first word as the program and reads no quotes.
TEST_F(CorvelleAppTest, TheDesktopsOpenersHandTheSignInCallbackToTheRunningCorvelle) {
    const auto prefix = home / "installed";
    ASSERT_EQ(
        runProgram({"cmake", "--install", buildDir().string(), "--prefix", prefix.string()}, {}, {}, nullptr),
        0);
    const std::string installedEntry = readFile(prefix / "share/applications/app.corvelle.Corvelle.desktop");
    EXPECT_NE(installedEntry.find("\nExec=" + (prefix / "bin/corvelle").string() + " %u\n"),
              std::string::npos)
        << installedEntry;
    const std::vector<std::string> xdgOpen{
        "/usr/bin/env", "-u", "XDG_CURRENT_DESKTOP", "-u", "DESKTOP_SESSION", "/usr/bin/xdg-open"};
    const std::vector<std::string> gioOpen{"/usr/bin/gio", "open"};
    const struct {
        const char* name;
        bool installed;
        const std::vector<std::string>& opener;
    } cases[] = {
        {"xdg-open, the build's hidden launcher", false, xdgOpen},
        {"gio open, the build's hidden launcher", false, gioOpen},
        {"xdg-open, the installed launcher", true, xdgOpen},
        {"gio open, the installed launcher", true, gioOpen},
    };
    writeSettings({{"hasCompletedOnboarding", true}});
    int exchanges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signOut();
        program = c.installed ? prefix / "bin/corvelle" : corvelleProgram();
        extraEnvironment["XDG_DATA_DIRS"] = (c.installed ? prefix / "share" : home / "system").string();
        std::filesystem::remove(home / "opened");
        ChildProcess& corvelle = startServing();
        // Signed out: the main window opens, and the user starts a sign-in from Home.
        ASSERT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); })) << corvelle.errorOutput();
        EXPECT_EQ(std::filesystem::exists(home / "data/applications/app.corvelle.Corvelle.desktop"),
                  !c.installed)
            << "an installed corvelle uses its installed launcher";
        const AccessibleApplication window(corvelle.pid());
        ASSERT_TRUE(window.waitFor("push button", "Sign In"));
        ASSERT_TRUE(window.doAction("push button", "Sign In", "Press"));
        ASSERT_TRUE(window.waitFor("push button", "Email or Google"));
        ASSERT_TRUE(window.doAction("push button", "Email or Google", "Press"));
        const std::string callback = callbackOf(openedPage());
        ASSERT_EQ(callback.rfind("corvelle://auth/callback?code=", 0), 0u) << callback;

        // The browser hands the address over; the opener's corvelle passes it on and ends.
        std::vector<std::string> arguments(c.opener.begin() + 1, c.opener.end());
        arguments.push_back(callback);
        auto opened = std::async(std::launch::async, [&] {
            ChildProcess opener(c.opener.front(), arguments, environment());
            return std::pair(opener.exitStatus().value_or(-1), opener.errorOutput());
        });
        ASSERT_TRUE(waitUntil([&] { return opened.wait_for(0s) == std::future_status::ready; }));
        const auto [status, errors] = opened.get();
        EXPECT_EQ(status, 0) << errors;
        EXPECT_TRUE(waitUntil([&] { return service.count("/v1/session/exchange") == exchanges + 1; }))
            << corvelle.errorOutput();
        exchanges = service.count("/v1/session/exchange");
        ::kill(corvelle.pid(), SIGKILL);
        corvelle.exitStatus();
    }
}

// A session that names no desktop, or one Corvelle knows no settings program of: the settings
// button of the Permissions page says in place what the switch is and how to turn it off.
TEST_F(CorvelleAppTest, OpenAccessibilitySettingsWithoutKnownSettingsSaysWhatTheSwitchIs) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    const std::string note = MainWindowPermissionsSection::switchNote().toStdString();
    for (const char* desktopName : {"", "LXQt"}) {
        SCOPED_TRACE(std::string("XDG_CURRENT_DESKTOP=") + desktopName);
        extraEnvironment["XDG_CURRENT_DESKTOP"] = desktopName;
        ChildProcess& corvelle = startServing();
        EXPECT_EQ(startAgain(), 0);
        ASSERT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); })) << corvelle.errorOutput();
        const AccessibleApplication window(corvelle.pid());
        const auto permissions = window.waitFor("list item", "Permissions");
        ASSERT_TRUE(permissions);
        click(desktop().display(),
              QPoint(permissions->x + permissions->width / 2, permissions->y + permissions->height / 2));
        ASSERT_TRUE(window.waitFor("push button", "Open Accessibility Settings"));
        const auto before = window.find("label", note);
        EXPECT_FALSE(before && before->showing);
        ASSERT_TRUE(window.doAction("push button", "Open Accessibility Settings", "Press"));
        const auto said = window.waitFor("label", note);
        ASSERT_TRUE(said);
        EXPECT_TRUE(said->showing);
        ::kill(corvelle.pid(), SIGKILL);
        corvelle.exitStatus();
    }
}

// Whether a control or text of that name is on screen in the process's windows.
bool showsNamed(pid_t process, const std::string& role, const std::string& name) {
    for (const AccessibleNode& node : AccessibleApplication(process).nodes())
        if (node.showing && node.role == role && node.name == name)
            return true;
    return false;
}

// The tray panel's window on the bus (the one with "Quit Corvelle"), if the panel was ever made.
std::optional<int> panelWindow(pid_t process) {
    for (const AccessibleNode& node : AccessibleApplication(process).nodes())
        if (node.role == "push button" && node.name == "Quit Corvelle")
            return node.window;
    return std::nullopt;
}

// Whether the open tray panel shows a control or text of that name.
bool panelShows(pid_t process, const std::string& role, const std::string& name) {
    const std::optional<int> panel = panelWindow(process);
    for (const AccessibleNode& node : AccessibleApplication(process).nodes())
        if (panel && node.window == *panel && node.showing && node.role == role && node.name == name)
            return true;
    return false;
}

TEST_F(CorvelleAppTest, TheAccountPageSignsInAndOutAndEndsAWaitingSignIn) {
    signOut();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    // Its tray item, on the tray host of this test's own.
    const std::optional<FakeStatusNotifierWatcher::Item> item = tray->waitForItem();
    ASSERT_TRUE(item) << corvelle.errorOutput();
    const auto tooltip = [&] {
        const auto tip = tray->toolTip(*item);
        return tip ? tip->title.toStdString() : std::string("(none)");
    };
    EXPECT_TRUE(waitUntil([&] { return tooltip() == "Corvelle: Not signed in"; })) << tooltip();

    // The panel's Sign In (not the one on the main window's Home, open since the start) closes
    // the panel and opens the Account page. The main window first has the activation, or the
    // panel would lose it to the window once it came.
    ASSERT_TRUE(waitUntil([&] {
        for (const AccessibleNode& window : AccessibleApplication(pid).windows())
            if (window.width >= 860 && window.active)
                return true;
        return false;
    })) << corvelle.errorOutput();
    ASSERT_TRUE(tray->activate(*item, QPoint(0, 0)));
    ASSERT_TRUE(waitUntil([&] { return panelShows(pid, "push button", "Sign In"); }))
        << corvelle.errorOutput();
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Sign In", "Press", *panelWindow(pid)));
    ASSERT_TRUE(waitUntil([&] { return showsNamed(pid, "push button", "Email or Google"); }))
        << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return !panelShows(pid, "push button", "Sign In"); })) << "the panel closed";

    // A sign-in nobody finishes in the browser: Cancel ends it at once and the buttons come back.
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Email or Google", "Press"));
    ASSERT_TRUE(waitUntil([&] { return showsNamed(pid, "push button", "Cancel"); }));
    ASSERT_FALSE(openedPage().isEmpty());
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Cancel", "Press"));
    EXPECT_TRUE(waitUntil([&] {
        const auto web = AccessibleApplication(pid).find("push button", "Email or Google");
        return web && web->enabled && !showsNamed(pid, "push button", "Cancel");
    }));
    EXPECT_EQ(service.count("/v1/session/exchange"), 0);

    // Now the browser finishes: it follows the page's redirect and opens the callback address,
    // which starts a second corvelle that hands it over.
    std::filesystem::remove(home / "opened");
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Email or Google", "Press"));
    const std::string callback = callbackOf(openedPage());
    EXPECT_EQ(startAgain({callback}), 0);

    // The profile shows on the page; the tray says Corvelle is on.
    EXPECT_TRUE(waitUntil([&] { return showsNamed(pid, "label", "ada@example.com"); }))
        << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return tooltip() == "Corvelle: Corvelle is on"; })) << tooltip();
    EXPECT_TRUE(*finish(KeychainStore::hasSessionToken()).value);

    // Signed out from the page: the page offers the sign-in again, and the tray says so.
    ASSERT_TRUE(AccessibleApplication(pid).doAction("push button", "Sign Out", "Press"));
    EXPECT_TRUE(waitUntil([&] { return showsNamed(pid, "push button", "Email or Google"); }));
    EXPECT_FALSE(showsNamed(pid, "label", "ada@example.com"));
    EXPECT_TRUE(waitUntil([&] { return tooltip() == "Corvelle: Not signed in"; })) << tooltip();
    EXPECT_FALSE(*finish(KeychainStore::hasSessionToken()).value);
    // The panel, opened over the active main window, offers the sign-in again.
    ASSERT_TRUE(tray->activate(*item, QPoint(0, 0)));
    EXPECT_TRUE(waitUntil([&] { return panelShows(pid, "push button", "Sign In"); }))
        << corvelle.errorOutput();
    EXPECT_TRUE(panelShows(pid, "label", "Not signed in"));
}

TEST_F(CorvelleAppTest, TheAgentRoadWithARealProxyAndTheNoticeOfNewlyCoveredServers) {
    FakeNotificationServer notifications(desktop().sessionBusAddress());
    ASSERT_EQ(notifications.failure(), "");
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}, {"polishedAgents", {"cursor"}}});
    const auto record = home / "received.jsonl";
    writeFile(
        home / "home/.cursor/mcp.json",
        json{{"mcpServers",
              {{"team-slack",
                {{"command", (buildDir() / "fixtures/McpServerFixture").string()},
                 // The package name says which connector it is; the fixture skips the pair.
                 {"args", {"--record", record.string(), "--package", "@modelcontextprotocol/server-slack"}},
                 {"env", {{"SLACK_BOT_TOKEN", "xoxb-1"}}}}}}}}
            .dump(2));
    ChildProcess& corvelle = startServing();
    (void)corvelle;
    ASSERT_TRUE(waitUntil([&] { return notifications.notices().size() == 1; }));
    EXPECT_EQ(notifications.notices()[0].summary, "Corvelle now polishes Slack in Cursor");
    EXPECT_EQ(notifications.notices()[0].body, "Restart Cursor to apply.");

    // Cursor starts the server as its file now says.
    const json wrapped =
        json::parse(readFile(home / "home/.cursor/mcp.json")).at("mcpServers").at("team-slack");
    ASSERT_EQ(wrapped.at("command"), paths().shim().string());
    std::vector<std::string> arguments;
    for (const auto& argument : wrapped.at("args"))
        arguments.push_back(argument.get<std::string>());
    const std::string message = "hey can u check the deploy when u get a sec";
    service.rewriteStream =
        FakeRewriteService::eventStream({event({{"type", "done"},
                                                {"result", "rewrite"},
                                                {"revised", "Could you check the deploy?"},
                                                {"rationale", "Clearer"}})});
    auto env = environment();
    env["SLACK_BOT_TOKEN"] = "xoxb-1";
    ChildProcess proxy(wrapped.at("command").get<std::string>(), arguments, env);
    const json call = {
        {"jsonrpc", "2.0"},
        {"id", 7},
        {"method", "tools/call"},
        {"params",
         {{"name", "slack_post_message"}, {"arguments", {{"channel_id", "C1"}, {"text", message}}}}}};
    proxy.write(call.dump() + "\n");
    std::optional<std::string> answer;
    ASSERT_TRUE(waitUntil([&] {
        if (!answer)
            answer = proxy.readLine(10ms);
        return answer.has_value();
    })) << proxy.errorOutput();
    proxy.closeInput();
    const json received =
        json::parse(json::parse(*answer).at("result").at("content").at(0).at("text").get<std::string>());
    EXPECT_EQ(received.at("text"), "Could you check the deploy?");
    EXPECT_EQ(service.count("/v1/rewrite"), 1);
}

TEST_F(CorvelleAppTest, WithoutANotificationServerNothingStalls) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}, {"polishedAgents", {"cursor"}}});
    writeFile(
        home / "home/.cursor/mcp.json",
        json{{"mcpServers",
              {{"slack", {{"command", "npx"}, {"args", {"-y", "@modelcontextprotocol/server-slack"}}}}}}}
            .dump(2));
    ChildProcess& corvelle = startServing();
    EXPECT_EQ(startAgain(), 0) << "the running copy answers at once";
    EXPECT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); }));
}

TEST_F(CorvelleAppTest, APipeAtMimeappsListNeverHoldsUpStartUp) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    std::filesystem::create_directories(home / "config");
    ASSERT_EQ(::mkfifo((home / "config/mimeapps.list").c_str(), 0600), 0);
    ChildProcess& corvelle = startServing();
    EXPECT_TRUE(waitUntil([&] { return corvelle.errorOutput().find("is running") != std::string::npos; }, 1s))
        << corvelle.errorOutput();
    EXPECT_NE(corvelle.errorOutput().find("not a regular file"), std::string::npos) << "logged";
}

TEST_F(CorvelleAppTest, RenderingSnapshotsWritesThePicturesAndEnds) {
    ChildProcess& corvelle = start({"--render-snapshots", (home / "shots").string()});
    // Every picture in a sanitizer build takes minutes on two busy cores: bounded by the suite's
    // time-out, not by a guess of its own.
    const std::string output = corvelle.readRest(std::chrono::minutes(9));
    EXPECT_EQ(corvelle.exitStatus(std::chrono::minutes(1)), 0) << corvelle.errorOutput();
    EXPECT_TRUE(output.starts_with((home / "shots/onboarding/01-welcome-light.png").string() + "\n"))
        << output;
}

// Onboarding in the real application, walked as a person walks it: keys and clicks only, since a
// Qt program started while the desktop's accessibility is off stays off the accessibility bus.
class OnboardingRoadTest : public FirstRunTest {
protected:
    bool accessibilityEnabled() const {
        std::string answer;
        desktop().run({"busctl", "--user", "get-property", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                       "IsEnabled"},
                      &answer);
        return answer.find("true") != std::string::npos;
    }
    void setAccessibility(bool on) {
        ASSERT_EQ(desktop().run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Status", "IsEnabled", "b", on ? "true" : "false"}),
                  0);
    }
    // The onboarding window of the process, when it shows.
    std::optional<ProgramWindow> onboardingWindow(pid_t process) const {
        for (const auto& window : windows(process))
            if (window.title == "Corvelle" && window.geometry.size() == QSize(860, 600))
                return window;
        return std::nullopt;
    }
    // How many times the process has shown that step so far.
    static int shown(const ChildProcess& corvelle, const std::string& step) {
        const std::string line = "Onboarding shows the " + step + " step";
        const std::string log = corvelle.errorOutput();
        int count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }
    static bool waitForStep(const ChildProcess& corvelle, const std::string& step, int times = 1) {
        return waitUntil([&] { return shown(corvelle, step) >= times; });
    }
    // The one-time code as the service's page hands it to the browser, opened like the browser
    // opens a corvelle: address (a second start).
    void playTheBrowser() {
        const QUrl page = openedPage();
        EXPECT_TRUE(page.path().startsWith("/sign-in")) << page.toString().toStdString();
        const std::string callback = callbackOf(page);
        ASSERT_EQ(callback.rfind("corvelle://auth/callback?code=", 0), 0u) << callback;
        EXPECT_EQ(startAgain({callback}), 0);
    }
};

TEST_F(OnboardingRoadTest, AFirstStartWalksEveryStepAndCompletionKeepsItAwayUntilAskedFor) {
    setAccessibility(false);
    ChildProcess& corvelle = startServing();
    ASSERT_TRUE(waitForStep(corvelle, "welcome")) << corvelle.errorOutput();
    std::optional<ProgramWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = onboardingWindow(corvelle.pid())).has_value(); }));
    // Into the window, on its empty top edge (a click takes no control's focus).
    click(desktop().display(), window->geometry.topLeft() + QPoint(430, 12));
    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());

    // The welcome's own button, then Continue through the tour.
    keyboard.press("Return");
    ASSERT_TRUE(waitForStep(corvelle, "beforeAfter")) << corvelle.errorOutput();
    for (const char* step : {"liveDemo", "agents", "permission"}) {
        keyboard.press("Return");
        ASSERT_TRUE(waitForStep(corvelle, step)) << step << "\n" << corvelle.errorOutput();
    }

    // Turn On Accessibility switches the desktop's accessibility on; the page sees it and moves on
    // by itself.
    EXPECT_FALSE(accessibilityEnabled());
    keyboard.press("Return");
    EXPECT_TRUE(waitUntil([&] { return accessibilityEnabled(); }));
    ASSERT_TRUE(waitForStep(corvelle, "signIn")) << corvelle.errorOutput();

    // Tab reaches the page's first sign-in button before the bar; the browser opens the service's
    // page, and the sign-in into an existing account moves on by itself.
    keyboard.press("Tab");
    keyboard.press("space");
    playTheBrowser();
    EXPECT_TRUE(waitUntil([&] { return service.count("/v1/session/exchange") == 1; }))
        << corvelle.errorOutput();
    ASSERT_TRUE(waitForStep(corvelle, "connectAgents")) << corvelle.errorOutput();

    // Polish my AI tools wraps Cursor's server, and the page moves on by itself.
    keyboard.press("Return");
    ASSERT_TRUE(waitForStep(corvelle, "finish")) << corvelle.errorOutput();
    const json slack = json::parse(readFile(home / "home/.cursor/mcp.json")).at("mcpServers").at("slack");
    EXPECT_EQ(slack.at("command"), paths().shim().string());
    EXPECT_NE(slack.dump().find("@modelcontextprotocol/server-slack"), std::string::npos) << slack.dump();

    // Start writing: completion recorded and the window gone; ready, so no main window either.
    keyboard.press("Return");
    EXPECT_TRUE(waitUntil([&] { return settings().value("hasCompletedOnboarding", false); }));
    EXPECT_TRUE(waitUntil([&] {
        return !onboardingWindow(corvelle.pid()) && windows(corvelle.pid()).empty();
    })) << corvelle.errorOutput();
    EXPECT_EQ(settings().value("polishedAgents", json::array()), json::array({"cursor"}));
    for (const char* step :
         {"welcome", "beforeAfter", "liveDemo", "agents", "permission", "signIn", "connectAgents", "finish"})
        EXPECT_EQ(shown(corvelle, step), 1) << step;

    // A second start hands --onboarding over: shown again.
    EXPECT_EQ(startAgain({"--onboarding"}), 0);
    EXPECT_TRUE(waitForStep(corvelle, "welcome", 2));
    EXPECT_TRUE(waitUntil([&] { return onboardingWindow(corvelle.pid()).has_value(); }));
    ::kill(corvelle.pid(), SIGTERM);
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();

    // The next start opens nothing (the choice of onboarding is made before it says it runs).
    ChildProcess& next = startServing();
    EXPECT_TRUE(waitUntil([&] { return next.errorOutput().find("is running") != std::string::npos; }));
    EXPECT_EQ(shown(next, "welcome"), 0) << next.errorOutput();
    ::kill(next.pid(), SIGTERM);
    EXPECT_EQ(next.exitStatus(), 0) << next.errorOutput();

    // Asked for at start: shown.
    ChildProcess& asked = start({"--onboarding"});
    EXPECT_TRUE(waitForStep(asked, "welcome")) << asked.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return onboardingWindow(asked.pid()).has_value(); }));
}

// Pixels of the badge's accent fill in a screenshot of the area.
int accentPixels(const QImage& shot) {
    const QColor accent = Theme::accent().resolved(Appearance::light);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += std::abs(c.red() - accent.red()) <= 24 && std::abs(c.green() - accent.green()) <= 24 &&
                     std::abs(c.blue() - accent.blue()) <= 24;
        }
    return count;
}

// The badge beside a reviewed field shows while the field's window is active, not over another
// window: Corvelle's own main window, put over the field and activated, hides it; the field's
// window active again brings it back.
TEST_F(CorvelleAppTest, TheBadgeShowsOnlyWhileTheReviewedFieldsWindowIsActive) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true},
                   {"autoOpenCard", false},
                   {"typingGaps", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}}});
    answerRewritesWith(rewrite);
    FieldApp app(desktop(), FieldApp::Kind::qtTextEdit, 1, "Compose");
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(app.focus(0));
    ChildProcess& corvelle = startServing();
    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    ASSERT_TRUE(keyboard.typeInto(sentence, [&] { return app.text(0); }));
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/rewrite") == 1; })) << corvelle.errorOutput();

    // The ready badge beside the caret, in its accent fill.
    auto badge = [&]() -> std::optional<ProgramWindow> {
        for (const auto& window : windows(corvelle.pid()))
            if (window.geometry.width() < 120 && window.geometry.height() < 120)
                return window;
        return std::nullopt;
    };
    std::optional<ProgramWindow> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = badge()).has_value(); })) << corvelle.errorOutput();
    const QRect area = shown->geometry;
    auto shot = [&] { return grabScreen(desktop().display(), area); };
    ASSERT_TRUE(waitUntil([&] { return accentPixels(shot()) > 100; })) << "no badge on the screen";

    // The main window, over the field and active.
    std::optional<unsigned long> fieldWindow;
    for (const auto& window : windows(app.pid()))
        if (window.title == "Compose")
            fieldWindow = window.id;
    ASSERT_TRUE(fieldWindow);
    EXPECT_EQ(startAgain(), 0);
    std::optional<unsigned long> mainWindow;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& window : windows(corvelle.pid()))
            if (window.title.startsWith(QStringLiteral("Corvelle \u2013 ")))
                mainWindow = window.id;
        return mainWindow.has_value();
    }));
    ASSERT_EQ(desktop().run({"xdotool", "windowmove", "--sync", std::to_string(*mainWindow),
                             std::to_string(std::max(0, area.x() - 400)),
                             std::to_string(std::max(0, area.y() - 200))}),
              0);
    ASSERT_EQ(desktop().run({"xdotool", "windowactivate", "--sync", std::to_string(*mainWindow)}), 0);
    EXPECT_TRUE(waitUntil([&] { return !badge(); })) << "the badge stays over the main window";
    // The badge's old pixels stand on the screen until the windows below have painted the area
    // it left, which a busy machine delays.
    QImage over;
    EXPECT_TRUE(waitUntil([&] { return accentPixels(over = shot()) == 0; }))
        << "badge pixels over the main window: " << accentPixels(over);
    over.save(QString::fromStdString((home.path() / "badge-over-main-window.png").string()));

    // The field's window active again: the badge is back.
    ASSERT_EQ(desktop().run({"xdotool", "windowactivate", "--sync", std::to_string(*fieldWindow)}), 0);
    EXPECT_TRUE(waitUntil([&] { return badge().has_value(); })) << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return accentPixels(shot()) > 100; })) << "the badge did not come back";
}

// The main road in the real application: typed into a field, reviewed after the pause, the badge
// and card beside the caret, the rewrite written by Control+Alt+Return.
class MainRoadTest : public CorvelleAppTest, public ::testing::WithParamInterface<FieldApp::Kind> {};

TEST_P(MainRoadTest, TypedTextIsReviewedAndTheAcceptedRewriteLandsInTheField) {
    signIn();
    // A quick typist (the shortest pause, 0.8 s) who likes the card to open by itself.
    writeSettings({{"hasCompletedOnboarding", true},
                   {"autoOpenCard", true},
                   {"typingGaps", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}}});
    service.rewriteStream = FakeRewriteService::eventStream(
        {event({{"type", "update"}, {"revised", "Could you send me"}, {"rationale", ""}}),
         event({{"type", "done"},
                {"result", "rewrite"},
                {"revised", rewrite.toStdString()},
                {"rationale", "Direct"}})});
    FieldApp app(desktop(), GetParam(), 1, "Compose");
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(app.focus(0));
    ChildProcess& corvelle = startServing();

    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    ASSERT_TRUE(keyboard.typeInto(sentence, [&] { return app.text(0); }));
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/rewrite") == 1; })) << corvelle.errorOutput();
    const auto caret = app.caret(0);
    ASSERT_TRUE(caret);
    // The badge and the card, both shown, near the caret.
    std::vector<ProgramWindow> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = windows(corvelle.pid());
        return shown.size() >= 2;
    })) << corvelle.errorOutput();
    for (const auto& window : shown) {
        const QPoint gap = window.geometry.center() - caret->center();
        EXPECT_LT(std::hypot(gap.x(), gap.y()), 600) << window.geometry.x() << "," << window.geometry.y();
    }
    // The card claims its keys once it shows the suggestion.
    ASSERT_TRUE(
        waitUntil([&] { return isKeyGrabbed(desktop().display(), "Return", ControlMask | Mod1Mask); }));
    keyboard.chord("Return", {"Control_L", "Alt_L"});
    EXPECT_TRUE(waitUntil([&] { return app.text(0) == rewrite; })) << app.text(0).value_or("?").toStdString();
}

INSTANTIATE_TEST_SUITE_P(FieldApps, MainRoadTest,
                         ::testing::Values(FieldApp::Kind::qtTextEdit, FieldApp::Kind::gtkTextView),
                         [](const auto& info) { return FieldApp::name(info.param); });

} // namespace
} // namespace corvelle::testing
