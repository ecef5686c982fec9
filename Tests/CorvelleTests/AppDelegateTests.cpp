/*
 * Starts and stops the application delegate on a scripted desktop and checks what it opens, in
 * which order and when. The fixture's parts() supplies factories whose products write to one
 * shared log, and launch() builds a delegate from them and returns an exit status, or nothing when
 * the app goes on running. The shared stores and the installed platform outlive a delegate, so
 * tests reset them where a case needs a fresh start. The last two tests need no fixture and check
 * argument parsing and the choice of Qt platform.
 */
#include "AppDelegate.h"
#include "CorvelleApp.h"
#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "LaunchOptions.h"
#include "Support/QtApp.h"
#include "Support/ScriptedAccountService.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <utility>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class Recorded final : public AppController {
public:
    Recorded(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void start() override { log_.push_back(name_ + ".start"); }
    void stop() override { log_.push_back(name_ + ".stop"); }

private:
    Log& log_;
    std::string name_;
};

// A status item whose icon is up only once the test says the desktop has answered.
class AnsweringStatusItem final : public AppController {
public:
    explicit AnsweringStatusItem(Log& log) : log_(log) {}
    void start() override { log_.push_back("status.start"); }
    void stop() override {}
    // Keeps the callback instead of running it, which holds the launch at this point until the
    // test calls answer().
    void whenStarted(std::function<void()> then) override { then_ = std::move(then); }
    // Empties then_ before the call, so a stored callback runs at most once. With none stored this
    // would throw, as calling an empty std::function does.
    void answer() { std::exchange(then_, nullptr)(); }

private:
    Log& log_;
    std::function<void()> then_;
};

// The account service, with its first question in the log.
class RecordedAccountService final : public testing::ScriptedAccountService {
public:
    explicit RecordedAccountService(Log& log) : log_(log) {}
    // Not a coroutine itself, so the line is logged at the call, before the session answer is
    // known.
    QCoro::Task<bool> hasSession() override {
        log_.push_back("account.start");
        return ScriptedAccountService::hasSession();
    }

private:
    Log& log_;
};

class AppDelegateTest : public ::testing::Test {
protected:
    // The GUI application comes first, because Qt cannot build widgets such as the labels below
    // without one.
    AppDelegateTest() {
        testing::ensureGuiApp();
        scripted.install();
        resetStores();
    }
    // The delegate goes first, while the account, stores and platform it was working with still
    // exist. Session questions left open are then failed, and the platform is taken away last.
    ~AppDelegateTest() override {
        delegate.reset();
        account->failUnanswered();
        resetStores();
        Platform::reset();
    }
    // These instances belong to the process, not to the fixture, so without this a value set in
    // one test could reach the next.
    static void resetStores() {
        AppSettings::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(nullptr);
        PermissionsManager::setSharedForTesting(nullptr);
    }

    // The factories capture the fixture, which therefore has to outlive the delegate. No status
    // item is set here, which lets a start run through without waiting for a tray icon.
    AppDelegate::Parts parts() {
        AppDelegate::Parts parts;
        parts.account = account;
        const auto recorded = [this](std::string name) {
            return [this, name] { return std::unique_ptr<AppController>(new Recorded(log, name)); };
        };
        parts.engine = recorded("engine");
        parts.overlay = recorded("overlay");
        parts.agents = recorded("agents");
        parts.updates = recorded("updates");
        parts.windows = [this] {
            const auto content = [this](std::string name) {
                // Logs the moment a window's content is built. The label gets the window as its
                // parent, so the window deletes it.
                return [this, name](QWidget* window, std::function<void()>) -> QWidget* {
                    log.push_back("window." + name);
                    return new QLabel(QString::fromStdString(name), window);
                };
            };
            return std::make_unique<WindowCoordinator>(
                WindowContents{content("main"), content("onboarding")});
        };
        parts.overlayDemo = [this] { log.push_back("overlay.demo"); };
        // Logs before throwing, so the log shows that a failing scene was reached. No file is
        // written; the two paths are simply made up under the given folder.
        const auto renderer = [this](std::string name, bool fails) {
            return [this, name, fails](const QString& folder) -> QStringList {
                log.push_back("render." + name);
                if (fails)
                    throw SnapshotError("the " + QString::fromStdString(name) + " scene broke");
                return {folder + "/a-light.png", folder + "/a-dark.png"};
            };
        };
        parts.snapshots.onboarding = [renderer](const QString& folder, QSize size) {
            EXPECT_EQ(size, QSize(860, 600));
            return renderer("onboarding", false)(folder);
        };
        // failingRenderer is read here, while the parts are built, so a test has to set it before
        // launch().
        parts.snapshots.mainWindow = renderer("settings", failingRenderer == "settings");
        parts.snapshots.overlay = renderer("overlay", false);
        return parts;
    }

    // The program name goes in front because argument parsing skips the first entry. beforeStart
    // runs between construction and start, the place to connect to signals that fire during the
    // start.
    std::optional<int> launch(QStringList arguments,
                              const std::function<void(AppDelegate&)>& beforeStart = {}) {
        delegate = std::make_unique<AppDelegate>(parts());
        if (beforeStart)
            beforeStart(*delegate);
        arguments.prepend("corvelle");
        return delegate->applicationDidFinishLaunching(arguments, "/work/here");
    }
    // The settings start from nothing stored.
    void clearDefaults(MemoryUserDefaults& defaults) {
        for (const QString& key : defaults.storedValues().keys())
            defaults.remove(key);
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    ScriptedPlatform scripted;
    // Declared before account and delegate: account is built from it, and members are destroyed in
    // reverse order, so the delegate goes before the log its controllers write to.
    Log log;
    std::shared_ptr<RecordedAccountService> account = std::make_shared<RecordedAccountService>(log);
    std::string failingRenderer;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartsInOrderAndStopsInOrder) {
    EXPECT_EQ(launch({}), std::nullopt);
    EXPECT_EQ(log, (Log{"updates.start", "account.start", "overlay.start", "engine.start", "agents.start",
                        "window.onboarding"}));
    EXPECT_TRUE(scripted.singleInstance().hasClaimed());
    EXPECT_EQ(scripted.schemeHandlers().registered.size(), 1) << "the callback handler, at every start";
    log.clear();
    delegate->applicationWillTerminate();
    // Stopping is not starting in reverse: the engine stops before the overlay, and the agents
    // last. The updates part would log a stop too if it got one, so the absence of that line is
    // checked as well.
    EXPECT_EQ(log, (Log{"engine.stop", "overlay.stop", "agents.stop"}));
}

TEST_F(AppDelegateTest, TheServicesStartOnceTheTrayIconIsUp) {
    AnsweringStatusItem* status = nullptr;
    std::function<void()> openMainWindow;
    // Built without launch(), which uses parts() unchanged, whereas this start needs a status item
    // added.
    delegate = std::make_unique<AppDelegate>([&] {
        AppDelegate::Parts withStatus = parts();
        withStatus.statusItem = [&](std::function<void()> open) {
            openMainWindow = std::move(open);
            auto item = std::make_unique<AnsweringStatusItem>(log);
            // Takes the plain pointer before ownership moves to the delegate; it is valid as long
            // as the delegate keeps the item.
            status = item.get();
            return std::unique_ptr<AppController>(std::move(item));
        };
        return withStatus;
    }());
    EXPECT_EQ(delegate->applicationDidFinishLaunching({"corvelle"}, "/work/here"), std::nullopt);
    EXPECT_EQ(log, Log{"status.start"}) << "nothing else before the desktop answers";
    EXPECT_TRUE(scripted.singleInstance().hasClaimed());
    ASSERT_NE(status, nullptr);
    status->answer();
    EXPECT_EQ(log, (Log{"status.start", "updates.start", "account.start", "overlay.start", "engine.start",
                        "agents.start", "window.onboarding"}));
    // The panel's "Open Corvelle…" during onboarding: the main window at once.
    ASSERT_TRUE(openMainWindow);
    openMainWindow();
    EXPECT_EQ(log.back(), "window.main");
    ASSERT_TRUE(delegate->windows().mainWindow());
    EXPECT_TRUE(delegate->windows().mainWindow()->isVisible());
}

// With another copy running, each start passes on one thing and ends with status 0: a plain start
// asks to reopen, --onboarding asks for that window, and a callback goes over as an address
// without a request beside it. The empty log and zero refreshes show that nothing was started
// along the way.
TEST_F(AppDelegateTest, ALaterStartHandsItsRequestToTheRunningCopyAndStartsNothing) {
    scripted.singleInstance().setAnotherRuns(true);
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(launch({"--onboarding"}), 0);
    EXPECT_EQ(launch({"corvelle://auth/callback?code=c1"}), 0);
    EXPECT_EQ(scripted.singleInstance().handedOverRequests(),
              (QList<SingleInstance::Request>{SingleInstance::Request::reopen,
                                              SingleInstance::Request::showOnboarding}));
    EXPECT_EQ(scripted.singleInstance().handedOverURLs(),
              QList<QUrl>{QUrl("corvelle://auth/callback?code=c1")});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(scripted.schemeHandlers().registered.isEmpty());
    EXPECT_EQ(scripted.loginItems().refreshes, 0);

    // A callback that no sign-in waits for in the running copy: said so, and a failure.
    scripted.singleInstance().setAnotherWaits(false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launch({"corvelle://auth/callback?code=c2"}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Corvelle: no sign-in is waiting for this address.\n");
    EXPECT_TRUE(log.empty());
}

TEST_F(AppDelegateTest, TheRunningCopyShowsWhatALaterStartAsksFor) {
    AppSettings::shared().setHasCompletedOnboarding(true);
    account->session = true;
    launch({});
    // Lets the choice of the first window finish, so its log lines cannot fall among those checked
    // below.
    settle();
    log.clear();
    scripted.singleInstance().deliver(SingleInstance::Request::reopen);
    EXPECT_EQ(log, Log{"window.main"});
    EXPECT_TRUE(delegate->windows().mainWindow()->isVisible());
    scripted.singleInstance().deliver(SingleInstance::Request::showOnboarding);
    EXPECT_EQ(log, (Log{"window.main", "window.onboarding"}));
    // Counts over both deliveries below: the refused one must not emit the signal, so the total is
    // 1.
    int callbacks = 0;
    QObject::connect(&scripted.webAuthentication(), &WebAuthentication::callbackReceived,
                     [&] { ++callbacks; });
    EXPECT_FALSE(scripted.singleInstance().deliver(QUrl("corvelle://auth/callback?code=c1")))
        << "no sign-in waits";
    scripted.webAuthentication().setCallbackTaker([](const QUrl&) { return true; });
    EXPECT_TRUE(scripted.singleInstance().deliver(QUrl("corvelle://auth/callback?code=c2")));
    EXPECT_EQ(callbacks, 1) << "the waiting sign-in gets it";
}

// A status of 0 means the run ended after rendering. Neither rendering nor the demo claims the
// single instance. --render-snapshots does not take a following switch as its folder, and it wins
// over --overlay-demo, which in turn ignores --onboarding.
TEST_F(AppDelegateTest, TheSwitches) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<int> status;
        Log log;
        bool claims;
    };
    const Case cases[] = {
        {"snapshots into the default folder",
         {"--render-snapshots"},
         0,
         {"render.onboarding", "render.settings", "render.overlay"},
         false},
        {"snapshots before --onboarding: the default folder, and nothing opens",
         {"--render-snapshots", "--onboarding"},
         0,
         {"render.onboarding", "render.settings", "render.overlay"},
         false},
        {"snapshots win over the overlay demo",
         {"--overlay-demo", "--render-snapshots", "out"},
         0,
         {"render.onboarding", "render.settings", "render.overlay"},
         false},
        {"the overlay demo alone",
         {"--overlay-demo", "--onboarding"},
         std::nullopt,
         {"overlay.start", "overlay.demo"},
         false},
        {"onboarding asked although completed",
         {"--onboarding"},
         std::nullopt,
         {"updates.start", "account.start", "overlay.start", "engine.start", "agents.start",
          "window.onboarding"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Already completed, so the onboarding window in the last row comes from the switch.
        AppSettings::shared().setHasCompletedOnboarding(true);
        // Undoes the setting made at the end of the previous pass, or a normal launch would hand
        // over and quit.
        scripted.singleInstance().setAnotherRuns(false);
        EXPECT_EQ(launch(c.arguments), c.status);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(scripted.singleInstance().hasClaimed(), c.claims);
        delegate.reset();
        resetStores();
        ScriptedSingleInstance& instance = scripted.singleInstance();
        instance.setAnotherRuns(true);
        instance.claim(); // forget the claim for the next case
    }
}

// Each scene has its own folder below the requested one, and a relative folder is resolved against
// the working directory, so docs/shots gives /work/here/docs/shots/onboarding/a-light.png.
TEST_F(AppDelegateTest, SnapshotsPrintEveryFileOrStopAtTheFirstFailure) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(launch({"--render-snapshots", "docs/shots"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "/work/here/docs/shots/onboarding/a-light.png\n/work/here/docs/shots/onboarding/a-dark.png\n"
              "/work/here/docs/shots/settings/a-light.png\n/work/here/docs/shots/settings/a-dark.png\n"
              "/work/here/docs/shots/overlay/a-light.png\n/work/here/docs/shots/overlay/a-dark.png\n");
    log.clear();
    failingRenderer = "settings";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launch({"--render-snapshots"}), 1);
    // Onboarding had already rendered, yet no path is printed: output waits until every scene has
    // succeeded.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Snapshot rendering failed: the settings scene broke\n");
    EXPECT_EQ(log, (Log{"render.onboarding", "render.settings"}));
}

TEST_F(AppDelegateTest, TheLoginItemIsRegisteredOnceOnAFirstRun) {
    launch({});
    EXPECT_EQ(scripted.loginItems().registrations, 1);
    EXPECT_TRUE(AppSettings::shared().hasRegisteredLaunchAtLogin());
    delegate.reset();
    scripted.loginItems().current = LoginItems::Status::notRegistered; // the user removed it
    launch({});
    // The stored flag decides, not the item's present state, so an item the user removed is not
    // put back.
    EXPECT_EQ(scripted.loginItems().registrations, 1) << "never again";
    EXPECT_EQ(scripted.loginItems().refreshes, 2) << "but kept pointing at the program at each start";

    // A failed registration is tried again at the next start, until onboarding is completed.
    delegate.reset();
    resetStores();
    clearDefaults(scripted.defaults());
    scripted.loginItems().failure = "refused";
    launch({});
    // The flag is set on success alone, which is what lets a later start try again.
    EXPECT_FALSE(AppSettings::shared().hasRegisteredLaunchAtLogin());
    AppSettings::shared().setHasCompletedOnboarding(true);
    scripted.loginItems().failure.reset();
    // Taken after the refused try, so the check does not depend on whether a refusal counts as a
    // registration.
    const int before = scripted.loginItems().registrations;
    launch({});
    EXPECT_EQ(scripted.loginItems().registrations, before);

    delegate.reset();
    resetStores();
    // Also clears the completed flag set above; with it no registration would be tried, and the
    // check on availability would prove nothing.
    clearDefaults(scripted.defaults());
    scripted.loginItems().available = false; // a build folder's corvelle
    launch({});
    EXPECT_FALSE(AppSettings::shared().hasRegisteredLaunchAtLogin());
}

// The first window: onboarding completed or not × trusted or not × the account answering at
// once, after a second, or never (the secret store hangs), on the manual clock.
TEST_F(AppDelegateTest, TheFirstWindowIsChosenOnTheAnswersWithinTwoSeconds) {
    enum class Answer { atOnce, afterASecond, never };
    using Choice = FirstWindow::Choice;
    // account says when the session answer comes and session what it is; trustAnswers false leaves
    // the permission question open. decidedAt is measured on the manual clock from the launch.
    struct Case {
        bool completed;
        bool trusted;
        bool trustAnswers;
        Answer account;
        bool session;
        Choice choice;
        std::chrono::milliseconds decidedAt;
        bool withoutTray = false;
    };
    // Unfinished onboarding decides at 0 ms without the account. Otherwise both answers are
    // awaited, even when trust is refused and the main window is certain, as the untrusted row
    // decided at 1000 ms shows. An answer still open at 2000 ms leads to the main window.
    const Case cases[] = {
        {false, true, true, Answer::atOnce, true, Choice::onboarding, 0ms},
        {false, false, true, Answer::never, false, Choice::onboarding, 0ms},
        {true, true, true, Answer::atOnce, true, Choice::none, 0ms},
        {true, true, true, Answer::atOnce, false, Choice::mainWindow, 0ms},
        {true, false, true, Answer::atOnce, true, Choice::mainWindow, 0ms},
        {true, true, true, Answer::afterASecond, true, Choice::none, 1000ms},
        {true, false, true, Answer::afterASecond, true, Choice::mainWindow, 1000ms},
        {true, true, true, Answer::never, true, Choice::mainWindow, 2000ms},
        {true, true, false, Answer::atOnce, true, Choice::mainWindow, 2000ms},
        // No tray: the main window is the way to Corvelle, also when all is well; a first start
        // still shows onboarding alone.
        {true, true, true, Answer::atOnce, true, Choice::mainWindow, 0ms, true},
        {false, true, true, Answer::atOnce, true, Choice::onboarding, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "completed " << c.completed << ", trusted " << c.trusted << ", trust answers "
                     << c.trustAnswers << ", account " << int(c.account) << ", session " << c.session
                     << ", without a tray " << c.withoutTray);
        // A fresh desktop each time: its trust answers only when the case says so.
        ScriptedPlatform platform;
        // Replaces the fixture's platform for this pass. It is a local object, so the fixture's is
        // installed again before the pass ends.
        platform.install();
        resetStores();
        log.clear();
        AppSettings::shared().setHasCompletedOnboarding(c.completed);
        platform.trust().setTrusted(c.trusted);
        platform.trust().holdAnswers(!c.trustAnswers);
        // parts() has no status item, so the test settles the tray look-up and shows the tray
        // itself before the start.
        platform.tray().answerLookUp(c.withoutTray ? TrayHost::none : TrayHost::statusNotifier);
        platform.tray().show();
        account = std::make_shared<RecordedAccountService>(log);
        account->session = c.session;
        // Both late cases hold the answer back; only afterASecond gets it resolved in the loop
        // below.
        account->answerSessionLater = c.account != Answer::atOnce;
        std::optional<Choice> chosen;
        const auto start = platform.clock().now();
        const auto at = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(platform.clock().now() - start);
        };
        std::optional<std::chrono::milliseconds> decidedAt;
        // Connected before the start, because the rows decided at 0 ms may choose while launch()
        // is still running.
        launch({}, [&](AppDelegate& starting) {
            QObject::connect(&starting, &AppDelegate::firstWindowChosen, [&](Choice choice) {
                chosen = choice;
                decidedAt = at();
            });
        });
        settle();
        // Up to 30 steps of 100 ms reach 3000 ms, past the 2000 ms limit, and the loop ends at the
        // first choice, so rows already decided do not move the clock.
        for (int step = 0; step < 30 && !chosen; ++step) {
            // Steps of 100 ms land exactly on 1000 ms at the tenth, which the equality test below
            // needs.
            platform.clock().advance(100ms);
            if (c.account == Answer::afterASecond && at() == 1000ms)
                account->sessionCalls.front().resolve(c.session);
            settle();
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, c.choice);
        EXPECT_EQ(decidedAt, c.decidedAt);
        EXPECT_EQ(bool(delegate->windows().mainWindow()), c.choice == Choice::mainWindow);
        EXPECT_TRUE(std::find(log.begin(), log.end(), "agents.start") != log.end())
            << "the rest of start-up never waited";
        // The signal handler refers to variables of this pass, so the delegate has to go before
        // they do.
        delegate.reset();
        account->failUnanswered();
        resetStores();
        scripted.install();
    }
}

// Switches match whole and by case, so --onboarding=yes and --OVERLAY-DEMO have no effect. The
// first argument is the program's own name and is skipped, as the last row shows.
TEST(LaunchOptions, SwitchesAreWholeArgumentsAnywhere) {
    const struct {
        QStringList arguments;
        std::optional<QString> snapshots;
        bool demo;
        bool onboarding;
        std::optional<QUrl> callback;
    } cases[] = {
        {{"corvelle"}, std::nullopt, false, false, std::nullopt},
        {{"corvelle", "--render-snapshots"}, "/w/build/snapshots", false, false, std::nullopt},
        {{"corvelle", "--render-snapshots", "--onboarding"}, "/w/build/snapshots", false, true, std::nullopt},
        {{"corvelle", "--render-snapshots", "/abs/dir"}, "/abs/dir", false, false, std::nullopt},
        {{"corvelle", "--onboarding=yes", "--OVERLAY-DEMO"}, std::nullopt, false, false, std::nullopt},
        {{"corvelle", "https://x", "corvelle://auth/callback?code=1"},
         std::nullopt,
         false,
         false,
         QUrl("corvelle://auth/callback?code=1")},
        {{"--render-snapshots"}, std::nullopt, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The second argument is the working directory, from which the default folder
        // /w/build/snapshots is made.
        const auto options = LaunchOptions::parse(c.arguments, "/w");
        EXPECT_EQ(options.renderSnapshots, c.snapshots);
        EXPECT_EQ(options.overlayDemo, c.demo);
        EXPECT_EQ(options.onboarding, c.onboarding);
        EXPECT_EQ(options.callback, c.callback);
    }
}

// With both a Wayland and an X display named, Qt is switched to its xcb plugin even if wayland or
// wayland-egl was asked for. An explicit offscreen is left alone.
TEST(CorvelleApp, OnAWaylandSessionWithXCorvelleRunsOnXWayland) {
    const struct {
        const char* wayland;
        const char* display;
        const char* platform;
        std::optional<QByteArray> override;
    } cases[] = {
        {"wayland-0", ":0", "", "xcb"},
        {"wayland-0", ":0", "wayland", "xcb"},
        {"wayland-0", ":0", "wayland-egl", "xcb"},
        {"wayland-0", ":0", "offscreen", std::nullopt},
        {"wayland-0", "", "", std::nullopt},
        {"", ":0", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorvelleApp::platformOverride(c.wayland, c.display, c.platform), c.override)
            << c.wayland << " " << c.display << " " << c.platform;
}

} // namespace
} // namespace corvelle
