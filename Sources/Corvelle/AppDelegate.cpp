#include "AppDelegate.h"

#include "CorvelleAppUI/Coordinators/AgentCoordinator.h"
#include "CorvelleAppUI/Coordinators/UpdateCoordinator.h"
#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/FontsAhead.h"
#include "CorvelleAppUI/Support/LaunchAtLogin.h"
#include "CorvelleAppUI/Tray/MenuBarExtra.h"
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvelleEngine/Engine/SuggestionEngine.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(appLog, "corvelle.app")

// The tray icon with its panel.
class StatusItem final : public AppController {
public:
    explicit StatusItem(std::function<void()> openMainWindow) : extra_(std::move(openMainWindow)) {}
    void start() override { extra_.show(); }
    void stop() override {}
    void whenStarted(std::function<void()> then) override {
        if (extra_.host() != TrayHost::unknown) {
            then();
            return;
        }
        QObject::connect(
            &extra_, &MenuBarExtra::hostKnown, &extra_, [then](TrayHost) { then(); },
            Qt::SingleShotConnection);
    }

private:
    MenuBarExtra extra_;
};
} // namespace

FirstWindow::Choice FirstWindow::choose(const Facts& facts) {
    if (facts.onboardingAsked || !facts.hasCompletedOnboarding)
        return Choice::onboarding;
    return facts.isReady && !facts.withoutTray ? Choice::none : Choice::mainWindow;
}

AppDelegate::Parts AppDelegate::Parts::live() {
    auto api = std::make_shared<CorvelleAPI>();
    Parts parts;
    parts.serviceClient = api;
    parts.account = api->account();
    parts.engine = [rewrites = api->rewrites()] {
        return makeController<SuggestionEngine>(SuggestionStore::shared(), AppSettings::shared(),
                                                UsageStats::shared(), rewrites);
    };
    parts.overlay = [] {
        return makeController<OverlayController>(SuggestionStore::shared(), AppSettings::shared());
    };
    parts.agents = [rewrites = api->rewrites()] { return makeController<AgentCoordinator>(rewrites); };
    parts.updates = [] { return makeController<UpdateCoordinator>(); };
    parts.statusItem = [](std::function<void()> openMainWindow) -> std::unique_ptr<AppController> {
        return std::make_unique<StatusItem>(std::move(openMainWindow));
    };
    parts.windows = [client = std::weak_ptr<CorvelleAPI>(api)] {
        return std::make_unique<WindowCoordinator>(WindowContents::standard([client] {
            if (const auto api = client.lock(); api && api->signInPresenter())
                api->signInPresenter()->cancel();
        }));
    };
    parts.overlayDemo = [] { OverlayDemo::run(SuggestionStore::shared()); };
    parts.snapshots = SnapshotRenderers::live();
    return parts;
}

AppDelegate::AppDelegate(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

AppDelegate::~AppDelegate() = default;

AppController& AppDelegate::controller(std::unique_ptr<AppController>& slot,
                                       const std::function<std::unique_ptr<AppController>()>& make) {
    if (!slot)
        slot = make();
    return *slot;
}

WindowCoordinator& AppDelegate::windows() {
    if (!windows_) {
        windows_ = parts_.windows();
        connect(windows_.get(), &WindowCoordinator::quitRequested, this, [] { QCoreApplication::quit(); });
    }
    return *windows_;
}

std::optional<int> AppDelegate::applicationDidFinishLaunching(const QStringList& arguments,
                                                              const QString& workingFolder) {
    const LaunchOptions options = LaunchOptions::parse(arguments, workingFolder);
    // 1. Nothing to set: the tray icon is Corvelle's presence.
    // 2. Snapshots only, then the end.
    if (options.renderSnapshots)
        return renderSnapshots(*options.renderSnapshots);
    // 3. The overlay and its demonstration only; it keeps running afterwards.
    if (options.overlayDemo) {
        controller(overlay_, parts_.overlay).start();
        parts_.overlayDemo();
        return std::nullopt;
    }
    // 4. One Corvelle per user, in place of ending other copies: the running one keeps its hot
    //    keys and any sign-in it waits for, and a later start hands its request over.
    if (const auto status = claimOrHandOver(options))
        return status;
    // While the desktop answers below, before the first window is drawn.
    prepareFontsAhead();
    // The status item: the tray icon and its panel. The icon goes up first, the rest once the
    // desktop has said where it goes (at most the tray look-up's limit): the user sees Corvelle
    // there before the overlay, the engine and the agents are ready, and the first window is
    // chosen knowing whether there is a tray at all.
    if (!parts_.statusItem) {
        startServices(options.onboarding);
        return std::nullopt;
    }
    statusItem_ = parts_.statusItem([this] { windows().showMainWindow(); });
    statusItem_->start();
    statusItem_->whenStarted([this, onboarding = options.onboarding] { startServices(onboarding); });
    return std::nullopt;
}

void AppDelegate::startServices(bool onboardingAsked) {
    // Read from now on; the first window below waits for its answer.
    PermissionsManager::shared();
    // 5.–10.
    controller(updates_, parts_.updates).start();
    registerLoginItemOnFirstRun();
    startAccount();
    controller(overlay_, parts_.overlay).start();
    controller(engine_, parts_.engine).start();
    controller(agents_, parts_.agents).start();
    // 11.
    chooseFirstWindow(onboardingAsked);
    qCInfo(appLog, "Corvelle %s is running", qUtf8Printable(QCoreApplication::applicationVersion()));
}

int AppDelegate::renderSnapshots(const QString& folder) {
    QStringList written;
    try {
        written += parts_.snapshots.onboarding(folder + QStringLiteral("/onboarding"), QSize(860, 600));
        written += parts_.snapshots.mainWindow(folder + QStringLiteral("/settings"));
        written += parts_.snapshots.overlay(folder + QStringLiteral("/overlay"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Snapshot rendering failed: %s\n", error.what());
        std::fflush(stderr);
        return 1;
    }
    for (const QString& path : written)
        std::printf("%s\n", qUtf8Printable(path));
    std::fflush(stdout);
    return 0;
}

std::optional<int> AppDelegate::claimOrHandOver(const LaunchOptions& options) {
    const Platform& platform = Platform::current();
    SingleInstance& instance = *platform.singleInstance;
    if (!instance.claim()) {
        using Delivery = SingleInstance::Delivery;
        const Delivery delivery =
            options.callback ? instance.handOver(*options.callback)
            : instance.handOver(options.onboarding ? SingleInstance::Request::showOnboarding
                                                   : SingleInstance::Request::reopen)
                ? Delivery::taken
                : Delivery::failed;
        if (delivery == Delivery::taken)
            return 0;
        std::fputs(delivery == Delivery::nobodyWaits
                       ? "Corvelle: no sign-in is waiting for this address.\n"
                       : "Corvelle: could not hand this start over to the running Corvelle.\n",
                   stderr);
        return 1;
    }
    connect(&instance, &SingleInstance::requested, this, [this](SingleInstance::Request request) {
        if (request == SingleInstance::Request::showOnboarding)
            windows().showOnboarding();
        else
            applicationShouldHandleReopen();
    });
    // Logged without the address: it carries a one-time sign-in code.
    connect(&instance, &SingleInstance::handedOver, this,
            [] { qCInfo(appLog, "a sign-in callback arrived"); });
    // Registered at every start, so the handler follows the program when it moves; so does
    // the login item.
    platform.schemeHandlers->registerHandler(QCoreApplication::applicationFilePath());
    platform.loginItems->refresh();
    if (options.callback)
        platform.webAuthentication->receive(*options.callback);
    return std::nullopt;
}

void AppDelegate::registerLoginItemOnFirstRun() {
    AppSettings& settings = AppSettings::shared();
    if (settings.hasCompletedOnboarding() || settings.hasRegisteredLaunchAtLogin() ||
        !LaunchAtLogin::isAvailable())
        return;
    try {
        LaunchAtLogin::set(true);
        settings.setHasRegisteredLaunchAtLogin(true);
    } catch (...) {
        // Tried again at the next start, as long as onboarding was not completed.
    }
}

void AppDelegate::startAccount() {
    // The account's first answer (signed out, or a session that is loading) decides the first
    // window; the model announces it before storing it, so the decision looks a turn later.
    connect(&AccountModel::shared(), &AccountModel::stateChanged, this, [this] {
        if (std::exchange(accountAnswered_, true))
            return;
        QMetaObject::invokeMethod(this, &AppDelegate::decideFirstWindowIfAnswered, Qt::QueuedConnection);
    });
    AccountModel::shared().start(parts_.account);
}

void AppDelegate::chooseFirstWindow(bool onboardingAsked) {
    const AppSettings& settings = AppSettings::shared();
    if (onboardingAsked || !settings.hasCompletedOnboarding()) {
        // Decided by the switches and the settings alone.
        firstWindowChosen_ = true;
        qCInfo(appLog, "first window: onboarding");
        windows().showOnboarding();
        emit firstWindowChosen(FirstWindow::Choice::onboarding);
        return;
    }
    // Decided on facts, not on a loading state: the account is signed out until the secret store
    // answers, and the trust is unknown until the desktop does. Bounded: after the wait it decides
    // on what it has. The rest of start-up never waits for it.
    waitingForFirstWindow_ = true;
    connect(&PermissionsManager::shared(), &PermissionsManager::firstAnswerArrived, this,
            &AppDelegate::decideFirstWindowIfAnswered);
    firstWindowDeadline_ =
        Platform::current().monotonic->after(firstWindowWait, [this] { decideFirstWindow(); });
    decideFirstWindowIfAnswered();
}

void AppDelegate::decideFirstWindowIfAnswered() {
    if (accountAnswered_ && PermissionsManager::shared().hasAnswered())
        decideFirstWindow();
}

void AppDelegate::decideFirstWindow() {
    if (!std::exchange(waitingForFirstWindow_, false))
        return;
    firstWindowDeadline_.cancel();
    firstWindowChosen_ = true;
    const bool withoutTray = WindowCoordinator::withoutTray();
    const auto choice =
        FirstWindow::choose({false, true, PermissionsManager::shared().isReady(), withoutTray});
    qCInfo(appLog, "first window: %s (accessibility %s, account %s, %s)",
           choice == FirstWindow::Choice::mainWindow ? "the main window" : "none",
           PermissionsManager::shared().isAccessibilityGranted() ? "granted" : "not granted",
           AccountModel::shared().state().isSignedIn() ? "not signed out" : "signed out",
           withoutTray ? "no tray" : "a tray");
    if (choice == FirstWindow::Choice::mainWindow)
        windows().showMainWindow();
    emit firstWindowChosen(choice);
}

void AppDelegate::applicationShouldHandleReopen() {
    windows().showMainWindow();
}

void AppDelegate::applicationWillTerminate() {
    firstWindowDeadline_.cancel();
    for (auto* slot : {&engine_, &overlay_, &agents_})
        if (*slot)
            (*slot)->stop();
}

} // namespace corvelle
