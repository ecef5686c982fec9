/*
 * Draws the main window, its pages, the tray panel and the tray icons as pictures, each in a light
 * and a dark look. scenes() describes every picture by a function that makes its view, so
 * sceneNames() can list the names without building a view, while render() prepares the stores and
 * draws. For each picture render() makes a fresh view and captures it under the scene's pinned
 * permission state. Settings are written and hooks run around a light and dark pair, so the light
 * picture must come first. The settings, statistics and update stores are the shared ones, and a
 * run writes to them.
 */
#include "CorvelleAppUI/MainWindow/MainWindowSnapshots.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAppUI/MainWindow/AgentsSamples.h"
#include "CorvelleAppUI/MainWindow/AgentsSectionModel.h"
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowAboutSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowBehaviorSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/MainWindow/MainWindowView.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/AccountSamples.h"
#include "CorvelleAppUI/Support/SnapshotCapture.h"
#include "CorvelleAppUI/Tray/MenuBarContentView.h"
#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvellePlatform/Snapshot/SnapshotWriter.h"
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Environment.h"

#include <QPainter>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace corvelle::MainWindowSnapshots {

namespace {

constexpr int pageWidth = 644;
constexpr int panelWidth = 300;

// An updater with nothing behind it: it can always check, installs automatically as made, and
// never calls back.
class SnapshotUpdater final : public AppUpdater {
public:
    explicit SnapshotUpdater(bool installsAutomatically) : installsAutomatically_(installsAutomatically) {}
    bool canCheckForUpdates() const override { return true; }
    bool installsAutomatically() const override { return installsAutomatically_; }
    void setInstallsAutomatically(bool value) override { installsAutomatically_ = value; }
    void observe(std::function<void(bool)>, std::function<void(bool)>) override {}
    void checkForUpdates() override {}

private:
    bool installsAutomatically_;
};

// The tray icon of each status, left to right: on, paused, needs Accessibility, not signed in;
// each at one and a half times its size in a 40 × 30 frame, 18 points apart, on the bar's colour.
class SnapshotIconStrip final : public QWidget {
public:
    // The same 260 by 44 that the "menubar-icons" scene asks for.
    QSize sizeHint() const override { return {260, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Appearance appearance = EnvironmentValues::at(this).appearance;
        QPainter painter(this);
        painter.fillRect(rect(), Theme::paper2().resolved(appearance));
        const SettingsAppStatus statuses[] = {SettingsAppStatus::on(), SettingsAppStatus::paused(),
                                              SettingsAppStatus::needsAccessibility(),
                                              SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn)};
        constexpr double frameWidth = 40, frameHeight = 30, spacing = 18, icon = 16 * 1.5;
        // Four frames and three gaps make 214 points, so at a width of 260 the strip starts at x =
        // 23; at a height of 44 the frames start at y = 7.
        const double stripWidth = 4 * frameWidth + 3 * spacing;
        double x = (width() - stripWidth) / 2;
        const double y = (height() - frameHeight) / 2;
        for (const SettingsAppStatus& status : statuses) {
            const QRectF frame(x, y, frameWidth, frameHeight);
            // Centres the 24-point icon in its frame: the first frame has its centre at (43, 22),
            // so the icon covers 31 to 55 across and 10 to 34 down.
            const QRectF square(frame.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
            MenuBarIcon::paint(painter, square.toAlignedRect(), MenuBarIcon::picture(status));
            x += frameWidth + spacing;
        }
    }
};

// One scene: its view (made when its pictures are drawn: a view is drawn in one window at a time,
// so each picture gets its own), its size and the status inputs it is pinned to.
struct Scene {
    QString name;
    std::function<std::unique_ptr<QWidget>()> view;
    int width;
    // Given only for the whole window (680) and the icon strip (44); pages and panels have a fixed
    // width alone.
    std::optional<int> height;
    // Handed to the view through its environment, so the picture does not depend on the
    // permissions and account of the machine that draws it. The icon strip has none because its
    // statuses are written into its painting.
    std::optional<SettingsPermissionsState> pinned;
    // The enabled setting written before the scene; none leaves it as it is.
    std::optional<bool> enabled;
    // Runs before and after the scene's pictures.
    std::function<void()> before = {};
    std::function<void()> after = {};
};

// The first value says whether accessibility is granted, the second what the account needs.
// nothingYet lacks both, so it calls for setup on both counts.
const SettingsPermissionsState ready{true, std::nullopt};
const SettingsPermissionsState noAccessibility{false, std::nullopt};
const SettingsPermissionsState signedOut{true, SettingsAccountNeed::signIn};
const SettingsPermissionsState nothingYet{false, SettingsAccountNeed::signIn};

QString offline() {
    return AccountError::network(QStringLiteral("The Internet connection appears to be offline."))
        .description();
}

// Keeps what a view was built over (it holds only a reference) until the view is gone.
template <class View, class... Kept> std::unique_ptr<QWidget> keeping(View* view, Kept... kept) {
    // The handler does nothing; what counts is its captured copies, which live as long as the
    // connection. QObject emits destroyed and drops its connections only after the view's own
    // destructor and its child widgets are done, so none of them can reach a kept object that is
    // already gone.
    QObject::connect(view, &QObject::destroyed, [kept...] {});
    return std::unique_ptr<QWidget>(view);
}

// The objects of one run, shared by its scenes.
struct Run {
    // The settings, statistics and updates are process-wide, so what a run writes there remains
    // after it. The router and noUpdates belong to the run alone: the window scene starts on Home
    // whatever page the application shows.
    AppSettings& settings = AppSettings::shared();
    UsageStats& stats = UsageStats::shared();
    MainWindowRouter router;
    // The update store the panel and About read, connected to the still updater; another with
    // no updater for About without updates.
    AppUpdates& updates = AppUpdates::shared();
    AppUpdates noUpdates;
};

// The functions stored in the scenes refer to `run`, so the list must not outlive it. Nothing is
// drawn or built here. The order counts, as a scene without an enabled setting shows whatever was
// set before it.
std::vector<Scene> scenes(Run& run) {
    std::vector<Scene> list;
    // Each page states the enabled setting, true unless told otherwise, so the false of
    // "home-paused" does not carry over to the scene after it.
    const auto page = [&list](const char* name, std::function<std::unique_ptr<QWidget>()> view,
                              SettingsPermissionsState pinned, bool enabled = true) {
        list.push_back(
            {QString::fromLatin1(name), std::move(view), pageWidth, std::nullopt, pinned, enabled});
    };
    const auto home = [&run] {
        return std::make_unique<MainWindowHomeSection>([](MainWindowSection) {}, [] {}, run.settings,
                                                       run.stats);
    };
    // Answers a function that builds the view, with the sample values copied into it because it
    // runs long after this call. The model is made inside, so the light and the dark picture each
    // get their own.
    const auto account = [](AccountState state, bool created = false,
                            std::optional<MainWindowAccountFailure> failure = std::nullopt) {
        return [state, created, failure] {
            std::shared_ptr<AccountModel> model = AccountSamples::model(state, created);
            return keeping(new MainWindowAccountSection(*model, failure), model);
        };
    };
    // Takes the store as an argument so that one description serves both About scenes:
    // run.updates, which render() connects to an updater, and run.noUpdates, which has none.
    const auto about = [&run](AppUpdates& updates) {
        return
            [&run, &updates] { return std::make_unique<MainWindowAboutSection>([] {}, run.stats, updates); };
    };
    // The panel is given no store of the run: it reads the shared ones, which is why the scenes
    // set their state there. Its actions are empty, as a picture is never clicked.
    const auto panel = [&list](const char* name, SettingsPermissionsState pinned, bool enabled) {
        list.push_back({QString::fromLatin1(name),
                        [] {
                            auto view = std::make_unique<MenuBarContentView>([] {});
                            view->setDismiss([] {});
                            view->setTerminate([] {});
                            return std::unique_ptr<QWidget>(std::move(view));
                        },
                        panelWidth, std::nullopt, pinned, enabled});
    };

    // Stands first and leaves the enabled setting alone, so it shows the true that render() has
    // just written.
    list.push_back({QStringLiteral("window-home"),
                    [&run] {
                        std::shared_ptr<AccountModel> model =
                            AccountSamples::model(AccountState::signedIn(AccountSamples::profile()), false);
                        return keeping(new MainWindowView(
                                           *model, [] {}, run.settings, run.stats, run.router),
                                       model);
                    },
                    900, 680, noAccessibility, std::nullopt});
    page("home-on", home, ready);
    page("home-paused", home, ready, false);
    page("home-needs-accessibility", home, nothingYet);
    page("home-signed-out", home, signedOut);
    page(
        "behavior", [&run] { return std::make_unique<MainWindowBehaviorSection>(run.settings); }, ready);
    page(
        "apps", [&run] { return std::make_unique<MainWindowAppsSection>(run.settings); }, ready);
    page("account-signed-out", account(AccountState::signedOut()), signedOut);
    page("account-sign-in-error",
         account(AccountState::signedOut(), false, MainWindowAccountFailure{offline(), false}), signedOut);
    page("account-loading", account(AccountState::loading()), ready);
    page("account-unavailable", account(AccountState::unavailable(offline())), ready);
    page("account-new", account(AccountState::signedIn(AccountSamples::profile()), true), ready);
    page(
        "permissions-missing",
        [] { return std::make_unique<MainWindowPermissionsSection>(LaunchAtLoginControl::live()); },
        noAccessibility);
    page(
        "permissions-granted",
        [] { return std::make_unique<MainWindowPermissionsSection>(LaunchAtLoginControl::live()); }, ready);
    page("about", about(run.updates), ready);
    page("about-no-updates", about(run.noUpdates), ready);
    page(
        "agents",
        [] {
            std::shared_ptr<AgentMessageLog> log = AgentsSamples::log(QDateTime::currentDateTimeUtc());
            QSet<QUuid> expanded;
            // Opens the entries of polished messages and leaves the others closed, so the picture
            // shows both forms where the sample log holds both.
            for (const AgentMessageRecord& record : log->records())
                if (record.outcome == AgentWire::Outcome::polished)
                    expanded.insert(record.id);
            auto control = std::make_shared<ScriptedAgentToolControl>(AgentsSamples::tools());
            auto reports = std::make_shared<AgentToolsReports>();
            reports->record({AgentTool::cursor, "team-discord", ConnectorCatalog::discord().id, {}});
            // The section takes the log and the reports by reference, so they must be kept for it;
            // the control is passed as a shared pointer and needs no keeping.
            return keeping(new MainWindowAgentsSection(control, *log, *reports, expanded), log, reports);
        },
        ready);
    page(
        "agents-toggled",
        [] {
            auto control = std::make_shared<ScriptedAgentToolControl>(AgentsSamples::tools());
            auto model = std::make_unique<AgentsSectionModel>(control);
            // These changes go through the model before the section exists, so the section is
            // built over a model that has already been switched.
            model->setOn(false, AgentTool::cursor);
            model->setOn(true, AgentTool::vsCode);
            // Set after the first two changes and before the third: Cursor and VS Code are
            // switched with no failure in place, and only the change to Claude Code meets the
            // denied write.
            control->failure = std::make_exception_ptr(std::filesystem::filesystem_error(
                "write", std::make_error_code(std::errc::permission_denied)));
            model->setOn(false, AgentTool::claudeCode);
            auto log = std::make_shared<AgentMessageLog>(std::nullopt);
            auto reports = std::make_shared<AgentToolsReports>();
            return keeping(new MainWindowAgentsSection(std::move(model), *log, *reports), log, reports);
        },
        ready);
    page(
        "agents-empty",
        [] {
            auto control = std::make_shared<ScriptedAgentToolControl>(AgentsSamples::notFound());
            auto log = std::make_shared<AgentMessageLog>(std::nullopt);
            auto reports = std::make_shared<AgentToolsReports>();
            return keeping(new MainWindowAgentsSection(control, *log, *reports), log, reports);
        },
        ready);
    panel("menubar-on", ready, true);
    panel("menubar-paused", ready, false);
    panel("menubar-needs-setup", nothingYet, true);
    panel("menubar-update-waiting", ready, true);
    // The hooks go on the scene added last, so these two lines must directly follow its panel()
    // call. The version is written to the shared store and has to be cleared afterwards, or it
    // would remain for whatever reads the store next.
    list.back().before = [&run] { run.updates.setWaitingVersion(QStringLiteral("0.2.0")); };
    list.back().after = [&run] { run.updates.setWaitingVersion(std::nullopt); };
    list.push_back({QStringLiteral("menubar-icons"), [] { return std::make_unique<SnapshotIconStrip>(); },
                    260, 44, std::nullopt, std::nullopt});
    return list;
}

// The sample figures, all in this week: 164 suggestions shown, 128 accepted, 2,611 words saved.
void fillStatistics(UsageStats& stats) {
    // Starts from zero, so drawing again in the same process gives the same totals instead of
    // adding to them. This clears the figures of the shared statistics.
    stats.reset();
    for (int i = 0; i < 164; ++i) {
        stats.recordShown();
        // Of the 128 accepted, the 43 whose number divides by three (0 to 126) save 37 words and
        // the other 85 save 12: 1,591 and 1,020 make 2,611.
        if (i < 128)
            stats.recordAccepted(i % 3 == 0 ? 37 : 12, WritingKind::message, QDateTime::currentDateTime());
    }
}

} // namespace

// Builds the same list as render(), so the names cannot drift apart. The scenes' view functions
// are not called and no setting is written.
QStringList sceneNames() {
    Run run;
    QStringList names;
    for (const Scene& scene : scenes(run))
        names.append(scene.name);
    return names;
}

QStringList render(const QString& folder) {
    SnapshotFiles::createFolder(folder);
    Run run;
    fillStatistics(run.stats);
    // The starting point for the first scene, which sets nothing itself.
    run.settings.setIsEnabled(true);
    // Connected before any view is made, so the panel and About find an updater in the shared
    // store from the start.
    run.updates.connect(std::make_shared<SnapshotUpdater>(true));
    const std::vector<Scene> list = scenes(run);
    // Filled in the order of the list, because the number handed to the drawing function below is
    // used to index the scenes.
    QStringList names;
    for (const Scene& scene : list)
        names.append(scene.name);
    return writeScenes(
        folder, names,
        [&](qsizetype k, bool dark) {
            const Scene& scene = list[std::size_t(k)];
            // Written for the light picture only; the dark one relies on it still being in place.
            // Both pictures of a scene must therefore be drawn, light first, before the next scene
            // begins.
            if (!dark && scene.enabled)
                run.settings.setIsEnabled(*scene.enabled);
            if (!dark && scene.before)
                scene.before();
            // Calls the scene's function for each picture, so the light and the dark one never
            // share a view. The environment is set through the callback: the page does not scroll,
            // and the permission state is the scene's own.
            QImage image =
                SnapshotCapture::capture(scene.view(), dark ? Appearance::dark : Appearance::light,
                                         scene.width, scene.height, [&scene](EnvironmentScope& scope) {
                                             scope.set(settingsPageScrolls, false);
                                             scope.set(settingsPermissionsOverride, scene.pinned);
                                         });
            // Waits for the dark picture because both need what `before` set up. The image is
            // already captured by then, so undoing the state cannot show in it.
            if (dark && scene.after)
                scene.after();
            return image;
        },
        [](const QString& path) {
            return QStringLiteral("Could not draw the picture \u201C%1\u201D.").arg(path);
        });
}

} // namespace corvelle::MainWindowSnapshots
