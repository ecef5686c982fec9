#pragma once

#include "AppController.h"
#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/SingleInstance.h"
#include "LaunchOptions.h"
#include "SnapshotRenderers.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AccountService;
class WindowCoordinator;

// The first window at start, from the facts once they are known. Onboarding comes alone; where
// there is no tray the main window follows it (the window coordinator's part).
struct FirstWindow {
    enum class Choice { none, mainWindow, onboarding };
    struct Facts {
        bool onboardingAsked = false; // --onboarding
        bool hasCompletedOnboarding = false;
        // Accessibility granted and the account not signed out (PermissionsManager::isReady).
        bool isReady = false;
        // The desktop shows no tray icon: the main window is the way to Corvelle.
        bool withoutTray = false;
    };
    static Choice choose(const Facts& facts);
};

// The application's composition root: creates the long-lived controllers, runs the start-up
// sequence with its switches, keeps Corvelle to one running copy per user, and stops the
// controllers on the way out. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // How long the first-window choice waits for the account's and the desktop's first answers.
    static constexpr std::chrono::seconds firstWindowWait{2};

    // What the delegate composes; each controller is made on first use.
    struct Parts {
        // The service client the parts were made over, kept as long as the delegate.
        std::shared_ptr<void> serviceClient;
        std::shared_ptr<AccountService> account;
        std::function<std::unique_ptr<AppController>()> engine;
        std::function<std::unique_ptr<AppController>()> overlay;
        std::function<std::unique_ptr<AppController>()> agents;
        std::function<std::unique_ptr<AppController>()> updates;
        // The status item in the desktop's tray, with its panel; it gets the way to show the
        // main window, and is up once the desktop has said whether it shows tray icons.
        std::function<std::unique_ptr<AppController>(std::function<void()> openMainWindow)> statusItem;
        std::function<std::unique_ptr<WindowCoordinator>()> windows;
        // Plays the overlay's scripted demonstration on the shared suggestion store.
        std::function<void()> overlayDemo;
        SnapshotRenderers snapshots;

        // The running application's: the service client, the engine, the overlay, the agent and
        // update coordinators and the windows.
        static Parts live();
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence. Gives the exit status when this process is done at once (snapshots
    // rendered or failed, a request handed to the running Corvelle), else none: it runs on.
    std::optional<int> applicationDidFinishLaunching(const QStringList& arguments,
                                                     const QString& workingFolder);
    // Started again while running: the main window.
    void applicationShouldHandleReopen();
    // Stops the engine, the overlay and the agent coordinator, in that order, where they exist.
    void applicationWillTerminate();

    WindowCoordinator& windows();
    // Whether the first window has been chosen (immediately, or once the answers came).
    bool hasChosenFirstWindow() const { return firstWindowChosen_; }

signals:
    void firstWindowChosen(corvelle::FirstWindow::Choice choice);

private:
    int renderSnapshots(const QString& folder);
    std::optional<int> claimOrHandOver(const LaunchOptions& options);
    // The services, then the first window.
    void startServices(bool onboardingAsked);
    void registerLoginItemOnFirstRun();
    void startAccount();
    void chooseFirstWindow(bool onboardingAsked);
    void decideFirstWindowIfAnswered();
    void decideFirstWindow();
    AppController& controller(std::unique_ptr<AppController>& slot,
                              const std::function<std::unique_ptr<AppController>()>& make);

    Parts parts_;
    std::unique_ptr<AppController> engine_;
    std::unique_ptr<AppController> overlay_;
    std::unique_ptr<AppController> agents_;
    std::unique_ptr<AppController> updates_;
    std::unique_ptr<AppController> statusItem_;
    std::unique_ptr<WindowCoordinator> windows_;

    bool accountAnswered_ = false;
    bool waitingForFirstWindow_ = false;
    bool firstWindowChosen_ = false;
    TimerHandle firstWindowDeadline_;
};

} // namespace corvelle
