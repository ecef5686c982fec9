// The real corvelle on a private desktop: an X server with a window manager, a private session
// bus with the accessibility bus, a keyring serving the Secret Service, a notification server of
// the test's own, the fake rewrite service over HTTP, and a temporary home for each test.
#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "DesktopProbe.h"
#include "Support/AccessibleApplication.h"
#include "Support/ChildProcess.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FakeNotificationServer.h"
#include "Support/FakeRewriteService.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/FieldApp.h"
#include "Support/PrivateSecretService.h"
#include "Support/TempDir.h"
#include "Support/XTestKeyboard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <X11/X.h>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

auto* const desktopApp = registerDesktopApp(/*accessibility=*/true);

const QString sentence =
    "i wanted to ask if you could maybe send me the report from last week when you have time";
const QString rewrite = "Could you send me last week's report when you have time?";

QByteArray event(const json& value) {
    return QByteArray::fromStdString(value.dump());
}

std::filesystem::path corvelleProgram() {
    return buildDir() / "bin/corvelle";
}

// Whether something accepts connections on the Unix socket at `path`.
bool answers(const std::filesystem::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

class CorvelleAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (keyring || !desktopApp->skipReason().empty() || !desktopApp->failure().empty())
            return;
        static TempDir keyringRoot;
        keyring = new PrivateSecretService(keyringRoot.path(), desktopApp->desktop().sessionBusAddress());
        atSuiteEnd([] {
            // The Secret Service client of this process holds a GLib bus connection, which raises
            // SIGTERM when its bus goes away with the desktop right after this.
            std::signal(SIGTERM, SIG_IGN);
            delete keyring;
        });
    }

    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
        ASSERT_EQ(keyring->failure(), "");
        // The user switched accessibility on in the desktop's settings.
        ASSERT_EQ(desktop().run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Status", "IsEnabled", "b", "true"}),
                  0);
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        // A browser that only notes the page it was asked to open.
        writeFile(home / "bin/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (home / "opened").string() + "'\n");
        std::filesystem::permissions(home / "bin/xdg-open", std::filesystem::perms::owner_all);
        Platform platform;
        platform.secrets = std::make_shared<QtKeychainSecretStore>();
        Platform::install(platform);
    }
    void TearDown() override {
        for (auto& process : processes)
            if (process)
                ::kill(process->pid(), SIGKILL);
        processes.clear();
        Platform::reset();
    }

    const PrivateDesktop& desktop() const { return desktopApp->desktop(); }
    AgentPaths paths() const { return AgentPaths{home / "home", home / "data", home / "config"}; }

    std::map<std::string, std::string> environment() const {
        auto env = desktop().environment();
        env["HOME"] = (home / "home").string();
        env["XDG_DATA_HOME"] = (home / "data").string();
        env["XDG_CONFIG_HOME"] = (home / "config").string();
        env["XDG_CACHE_HOME"] = (home / "cache").string();
        env["XDG_RUNTIME_DIR"] = (home / "run").string();
        env["XDG_DATA_DIRS"] = (home / "system").string();
        env["PATH"] = (home / "bin").string() + ":/usr/bin:/bin";
        env["CORVELLE_API_URL"] = service.baseURL().toString().toStdString();
        env["QT_LOGGING_RULES"] = "corvelle.*.info=true";
        // Requests still open when it quits (the test's fake service only answers while the test
        // waits for it) are not leaks these tests look for.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        return env;
    }

    // The settings Corvelle starts with.
    void writeSettings(const json& values) {
        writeFile(home / "config/Corvelle/Corvelle.json", values.dump(2));
    }
    json settings() const { return json::parse(readFile(home / "config/Corvelle/Corvelle.json")); }

    // A session in the keyring, as after a sign-in; or none.
    void signIn() { ASSERT_TRUE(*finish(KeychainStore::saveSessionToken(service.grantSession())).value); }
    void signOut() { ASSERT_TRUE(*finish(KeychainStore::deleteSessionToken()).value); }

    ChildProcess& start(const std::vector<std::string>& arguments = {}) {
        processes.push_back(std::make_unique<ChildProcess>(corvelleProgram(), arguments, environment()));
        return *processes.back();
    }
    // Started, and serving the agent socket (the last step of its start-up).
    ChildProcess& startServing() {
        ChildProcess& corvelle = start();
        EXPECT_TRUE(waitUntil([&] { return answers(paths().socket()); })) << corvelle.errorOutput();
        return corvelle;
    }
    // A later start, run to its end while this process serves the desktop's requests.
    int startAgain(const std::vector<std::string>& arguments = {}) {
        auto later = std::async(std::launch::async, [this, arguments] {
            ChildProcess process(corvelleProgram(), arguments, environment());
            return std::pair(process.exitStatus().value_or(-1), process.errorOutput());
        });
        EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }));
        const auto [status, errors] = later.get();
        EXPECT_EQ(status, 0) << errors;
        return status;
    }

    // Where the service's sign-in page sends the browser at its end (a corvelle: address).
    static std::string callbackOf(const QUrl& page) {
        QNetworkAccessManager browser;
        QNetworkRequest request(page);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = browser.get(request);
        if (!waitUntil([&] { return reply->isFinished(); }))
            return {};
        const std::string callback = reply->rawHeader("Location").toStdString();
        reply->deleteLater();
        return callback;
    }

    std::vector<ProgramWindow> windows(pid_t process, bool viewableOnly = true) const {
        auto all = windowsOf(desktop().display(), process);
        std::erase_if(all, [&](const ProgramWindow& w) { return viewableOnly && !w.viewable; });
        return all;
    }
    bool showsMainWindow(pid_t process) const {
        for (const auto& window : windows(process))
            if (window.title == "Corvelle" && window.geometry.width() >= 860)
                return true;
        return false;
    }

    static inline PrivateSecretService* keyring = nullptr;
    TempDir home;
    FakeRewriteService service;
    std::vector<std::unique_ptr<ChildProcess>> processes;
};

TEST_F(CorvelleAppTest, ItStartsServesTheAgentSocketAndWritesTheLauncher) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    ChildProcess& corvelle = startServing();
    const std::string launcher = readFile(paths().shim());
    const auto agent = buildDir() / "bin/corvelle-agent";
    EXPECT_NE(launcher.find("agent='" + agent.string() + "'"), std::string::npos) << launcher;
    EXPECT_EQ(::access(agent.c_str(), X_OK), 0) << "the launcher points at an agent tool that exists";
    // Signed in and trusted: no window opens.
    EXPECT_TRUE(waitUntil([&] { return corvelle.errorOutput().find("is running") != std::string::npos; }));
    EXPECT_TRUE(waitUntil([&] { return service.count("/v1/me") == 1; })) << "the session was read";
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

    // The user starts a sign-in there; the browser opens the service's page.
    ASSERT_TRUE(AccessibleApplication(first.pid()).waitFor("push button", "Sign In"));
    ASSERT_TRUE(AccessibleApplication(first.pid()).doAction("push button", "Sign In", "Press"));
    ASSERT_TRUE(waitUntil([&] { return !readFile(home / "opened").empty(); }));
    const QUrl page(QString::fromStdString(readFile(home / "opened")).trimmed());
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
    EXPECT_EQ(notifications.notices()[0].summary, "Corvelle now polishes team-slack in Cursor");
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

TEST_F(CorvelleAppTest, RenderingSnapshotsFailsOpenlyUntilTheRenderersExist) {
    ChildProcess& corvelle = start({"--render-snapshots", (home / "shots").string()});
    EXPECT_EQ(corvelle.readRest(), "");
    EXPECT_EQ(corvelle.exitStatus(), 1);
    EXPECT_NE(corvelle.errorOutput().find("Snapshot rendering failed: "), std::string::npos);
}

// Onboarding in the real application, walked as a person walks it: keys and clicks only, since a
// Qt program started while the desktop's accessibility is off stays off the accessibility bus.
class OnboardingRoadTest : public CorvelleAppTest {
protected:
    void SetUp() override {
        CorvelleAppTest::SetUp();
        if (IsSkipped())
            return;
        signOut();
        // A tray host, as on a desktop with a tray: the finish page points at it.
        watcher = std::make_unique<FakeStatusNotifierWatcher>(desktop());
        ASSERT_EQ(watcher->failure(), "");
        // A Cursor whose Slack server onboarding is to wrap.
        writeFile(
            home / "home/.cursor/mcp.json",
            json{{"mcpServers",
                  {{"slack", {{"command", "npx"}, {"args", {"-y", "@modelcontextprotocol/server-slack"}}}}}}}
                .dump(2));
    }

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
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(home / "opened"); }));
        const QUrl page(QString::fromStdString(readFile(home / "opened")).trimmed());
        EXPECT_TRUE(page.path().startsWith("/sign-in")) << page.toString().toStdString();
        const std::string callback = callbackOf(page);
        ASSERT_EQ(callback.rfind("corvelle://auth/callback?code=", 0), 0u) << callback;
        EXPECT_EQ(startAgain({callback}), 0);
    }

    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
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
