#pragma once

// The real corvelle on a private desktop: an X server with a window manager, a private session
// bus with the accessibility bus, a keyring serving the Secret Service, the fake rewrite service
// over HTTP, and a temporary home for each test.
#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "DesktopProbe.h"
#include "Support/ChildProcess.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateSecretService.h"
#include "Support/SocketProbe.h"
#include "Support/TempDir.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvelle::testing {

using namespace std::chrono_literals;

// The suite's one private desktop, shared by every file of the suite.
inline DesktopApp* const desktopApp = registerDesktopApp(/*accessibility=*/true);

inline QByteArray event(const nlohmann::json& value) {
    return QByteArray::fromStdString(value.dump());
}

inline std::filesystem::path corvelleProgram() {
    return buildDir() / "bin/corvelle";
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
        tray.reset();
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
        for (const auto& [name, value] : extraEnvironment)
            env[name] = value;
        return env;
    }

    // The settings Corvelle starts with.
    void writeSettings(const nlohmann::json& values) {
        writeFile(home / "config/Corvelle/Corvelle.json", values.dump(2));
    }
    nlohmann::json settings() const {
        return nlohmann::json::parse(readFile(home / "config/Corvelle/Corvelle.json"));
    }

    // Every rewrite the service streams is this one, whole, with the rationale "Direct".
    void answerRewritesWith(const QString& revised) {
        service.rewriteStream = FakeRewriteService::eventStream({event({{"type", "done"},
                                                                        {"result", "rewrite"},
                                                                        {"revised", revised.toStdString()},
                                                                        {"rationale", "Direct"}})});
    }

    // A session in the keyring, as after a sign-in; or none.
    void signIn() { ASSERT_TRUE(*finish(KeychainStore::saveSessionToken(service.grantSession())).value); }
    void signOut() { ASSERT_TRUE(*finish(KeychainStore::deleteSessionToken()).value); }

    ChildProcess& start(const std::vector<std::string>& arguments = {}) {
        if (withTray && !tray) {
            tray = std::make_unique<FakeStatusNotifierWatcher>(desktop());
            EXPECT_EQ(tray->failure(), "");
        }
        processes.push_back(std::make_unique<ChildProcess>(program, arguments, environment()));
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
            ChildProcess process(program, arguments, environment());
            return std::pair(process.exitStatus().value_or(-1), process.errorOutput());
        });
        EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }));
        const auto [status, errors] = later.get();
        EXPECT_EQ(status, 0) << errors;
        return status;
    }

    // The page the browser was last asked to open. The opener's shell creates the file before it
    // writes the line, so only a line with its end counts.
    QUrl openedPage() const {
        std::string opened;
        if (!waitUntil([&] {
                opened = readFile(home / "opened");
                return opened.ends_with('\n');
            }))
            return {};
        opened.pop_back();
        return QUrl(QString::fromStdString(opened.substr(opened.rfind('\n') + 1)));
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
            if (window.title.startsWith(QStringLiteral("Corvelle \u2013 ")))
                return true;
        return false;
    }

    static inline PrivateSecretService* keyring = nullptr;
    // A desktop with a tray, as most have: without one the main window opens at every start.
    bool withTray = true;
    std::unique_ptr<FakeStatusNotifierWatcher> tray;
    // The corvelle every start runs: the build's, or an installed copy.
    std::filesystem::path program = corvelleProgram();
    // Added to every start's environment.
    std::map<std::string, std::string> extraEnvironment;
    TempDir home;
    FakeRewriteService service;
    std::vector<std::unique_ptr<ChildProcess>> processes;
};

// A first run: signed out, with a Cursor whose Slack server onboarding offers to wrap.
class FirstRunTest : public CorvelleAppTest {
protected:
    void SetUp() override {
        CorvelleAppTest::SetUp();
        if (IsSkipped())
            return;
        signOut();
        writeFile(
            home / "home/.cursor/mcp.json",
            nlohmann::json{
                {"mcpServers",
                 {{"slack", {{"command", "npx"}, {"args", {"-y", "@modelcontextprotocol/server-slack"}}}}}}}
                .dump(2));
    }
};

} // namespace corvelle::testing
