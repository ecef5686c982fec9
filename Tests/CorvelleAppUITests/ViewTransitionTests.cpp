/*
 * Checks that views animate from one state to the next, and that they skip the animation under
 * reduced motion. Each row of `cases` names a view, its first state and one change. `make` builds
 * the view and lets it settle, then `run` applies the change and renders three frames on the
 * manual clock: at the change, 0.1 s later and after it has ended. One test wants the three frames
 * to differ from one another, the other wants the first to equal the last.
 */
#include "AgentsSamplesForTests.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowSidebar.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleAppUI/Tray/MenuBarContentView.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "MainWindowTestSupport.h"

#include <functional>
#include <stdexcept>

namespace corvelle {
namespace {

// A view of the settings window or the tray panel, shown in a window on the manual clock, and one
// change of what it shows.
class ViewTransitionTest : public testing::MainWindowTest {
protected:
    // The base sets up first, so the shared stats put in place here are the ones in force when a
    // case starts.
    void SetUp() override {
        MainWindowTest::SetUp();
        UsageStats::setSharedForTesting(std::make_unique<UsageStats>(platform.defaults(), Calendar{}));
    }

    enum class View { sidebar, home, agents, apps, permissions, tray };

    // Rows fill this by position, so a new field belongs at the end or every row shifts. Fields
    // after `view` have defaults: a row may stop early, and it writes {} for one it passes over.
    struct Case {
        const char* name;
        View view;
        // The first state: the enabled setting, the permission inputs pinned, the excluded apps.
        bool enabled = true;
        // Without a value the permission inputs are not pinned at all, which differs from pinning
        // them to a state where nothing is missing.
        std::optional<SettingsPermissionsState> before = std::nullopt;
        QStringList excluded = {};
        // The change: the inputs pinned anew, the excluded apps set anew, an AI Agents act.
        std::optional<SettingsPermissionsState> after = std::nullopt;
        // No value leaves the list alone; an empty list would clear it.
        std::optional<QStringList> excludedAfter = std::nullopt;
        // Takes the test as well as the page, so an act can reach `control` and script it before
        // touching the page.
        std::function<void(ViewTransitionTest&, MainWindowAgentsSection&)> act = nullptr;
    };

    // Static, so the rows hold no test instance; an act is given the running one when it is
    // called.
    static std::vector<Case> cases() {
        // The first value says whether accessibility is granted, the second what the account still
        // needs, with `std::nullopt` for nothing.
        const SettingsPermissionsState ready{true, std::nullopt};
        const SettingsPermissionsState noAccessibility{false, std::nullopt};
        const SettingsPermissionsState signedOut{true, SettingsAccountNeed::signIn};
        const SettingsPermissionsState neither{false, SettingsAccountNeed::signIn};
        const auto flipCursor = [](ViewTransitionTest&, MainWindowAgentsSection& page) {
            page.card(AgentTool::cursor)->toggle()->trigger();
        };
        return {
            {"Sidebar: a mark grows in, the footer's status cross-fades",
             View::sidebar,
             true,
             ready,
             {},
             signedOut},
            {"Sidebar: a mark shrinks away", View::sidebar, true, neither, {}, signedOut},
            {"Home: the title, orb and chips give way to the fix row",
             View::home,
             true,
             ready,
             {},
             noAccessibility},
            {"Home: the fix row leaves for the chips", View::home, false, signedOut, {}, ready},
            {"AI Agents: the restart note appears", View::agents, true, {}, {}, {}, {}, flipCursor},
            {"AI Agents: the error note appears",
             View::agents,
             true,
             {},
             {},
             {},
             {},
             [flipCursor](ViewTransitionTest& t, MainWindowAgentsSection& page) {
                 // Has to come before the flip, so that the switch meets the failure. `make` gives
                 // each AI Agents case a new control, so the failure does not carry over to a
                 // later case.
                 t.control->failure = std::make_exception_ptr(std::runtime_error("Disk full."));
                 flipCursor(t, page);
             }},
            {"Apps: a row arrives",
             View::apps,
             true,
             {},
             {"org.example.Notes"},
             {},
             QStringList{"org.example.Notes", "org.example.Sketch"}},
            {"Apps: a row leaves",
             View::apps,
             true,
             {},
             {"org.example.Notes", "org.example.Sketch"},
             {},
             QStringList{"org.example.Notes"}},
            {"Permissions: granting swaps the steps for the note",
             View::permissions,
             true,
             noAccessibility,
             {},
             ready},
            {"Tray panel: the status changes and the warning slides in",
             View::tray,
             true,
             ready,
             {},
             noAccessibility},
            {"Tray panel: the warning slides away", View::tray, false, signedOut, {}, ready},
        };
    }

    // The case's view in its first state, in a window of its size, settled. `part` is what its
    // frames show: the whole window, or for AI Agents Cursor's details below its switch.
    QWidget* make(const Case& c, QWidget*& part) {
        // Each case sets the flag and the excluded apps again, so nothing is left over from the
        // case before. The flag goes to the shared settings too, because the tray panel below is
        // not handed `settings` as other views are.
        settings->setIsEnabled(c.enabled);
        AppSettings::shared().setIsEnabled(c.enabled);
        settings->setExcludedBundleIdentifiers(c.excluded);
        QWidget* content = nullptr;
        QSize size{644, 900};
        switch (c.view) {
        case View::sidebar:
            content = new MainWindowSidebar(MainWindowRouter::shared(), *settings);
            size = {216, 420};
            break;
        case View::home:
            content = new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *settings, *stats);
            break;
        case View::agents:
            // Kept in a member so that the case's act can script the same control the page uses.
            control = std::make_shared<ScriptedAgentToolControl>(testing::sampleToolStates());
            content = new MainWindowAgentsSection(control, log, reports, {});
            size = {644, 1400};
            break;
        case View::apps:
            content = new MainWindowAppsSection(*settings);
            break;
        case View::permissions:
            content = new MainWindowPermissionsSection(LaunchAtLoginControl::live());
            size = {644, 700};
            break;
        case View::tray:
            content = new MenuBarContentView([] {});
            size = {300, 420};
            break;
        }
        QWidget* w = window(content);
        // The values set on this scope belong to the window, so they reach the content from
        // outside and not through its constructor.
        EnvironmentScope& scope = EnvironmentScope::on(w);
        scope.set(settingsPageScrolls, false);
        if (c.before)
            scope.set(settingsPermissionsOverride, c.before);
        // Set before `show()`, so Qt lays the widgets out and treats them as shown without putting
        // a window on the screen.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(size);
        w->show();
        settle();
        // The view was made before its window pinned the inputs: what that changed settles first.
        advance(3);
        settle();
        // Null for the five other views, which then use the whole window as their part.
        auto* agents = qobject_cast<MainWindowAgentsSection*>(content);
        part = agents ? agents->card(AgentTool::cursor)->restartNote()->parentWidget() : w;
        return w;
    }

    // Frames of the case's view: right after the change, 0.1 s into it and once it has settled.
    struct Frames {
        QImage start, mid, end;
    };
    // Builds the case's view, makes its change and returns the three frames. The order matters:
    // the first state has settled before the change, and no call to `advance` comes between the
    // change and the first frame.
    Frames run(const Case& c, bool reduceMotion) {
        QWidget* part = nullptr;
        QWidget* w = make(c, part);
        EnvironmentScope& scope = EnvironmentScope::on(w);
        // Set once the first state has settled but before the change, so it governs the transition
        // under test.
        scope.setReduceMotion(reduceMotion);
        settle();
        // The parts of a change are independent, and a row uses those it has. A Home case only
        // pins new inputs, while an AI Agents case only runs its act.
        if (c.after)
            scope.set(settingsPermissionsOverride, c.after);
        if (c.excludedAfter)
            settings->setExcludedBundleIdentifiers(*c.excludedAfter);
        if (c.act)
            c.act(*this, *w->findChild<MainWindowAgentsSection*>());
        settle();
        // Worked out once, after the change, and used for all three frames. Images of different
        // sizes never compare equal, so measuring again for each frame could make two frames
        // differ by their crop alone. When `part` is the window itself, this is the whole window.
        const QRect area(part->mapTo(w, QPoint()), part->size());
        const auto frame = [&] { return WidgetSnapshot::render(w).copy(area); };
        Frames frames;
        frames.start = frame();
        advance(0.1);
        frames.mid = frame();
        // Brings the total to 3.1 s after the change, by which time the transitions are expected
        // to be over.
        advance(3);
        settle();
        frames.end = frame();
        return frames;
    }

    // Null until the first AI Agents case; after that it holds the control of the latest one.
    std::shared_ptr<ScriptedAgentToolControl> control;
    AgentMessageLog log{std::nullopt};
    AgentToolsReports reports;
};

TEST_F(ViewTransitionTest, ChangesPlayOverFramesOnTheClock) {
    const std::vector<Case> all = cases();
    // Counts by index because the kept images carry it in their names, such as transition-0-start
    // for the first row.
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        const Frames frames = run(all[i], false);
        // All three pairs are compared: a change that jumps straight to its end fails here, and
        // one that has not moved after 0.1 s fails on the next line.
        EXPECT_NE(frames.start, frames.end) << "the first frame is not yet the end";
        EXPECT_NE(frames.mid, frames.start) << "it has moved by mid-way";
        EXPECT_NE(frames.mid, frames.end) << "it is not over mid-way";
        for (const auto& [frame, when] :
             {std::pair{&frames.start, "start"}, {&frames.mid, "mid"}, {&frames.end, "end"}})
            testing::keep(*frame, "transition-" + std::to_string(i) + "-" + when);
    }
}

TEST_F(ViewTransitionTest, ReduceMotionShowsTheEndAtOnce) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The first frame is taken before the clock moves, so equality with the last means that
        // nothing was left to play.
        const Frames frames = run(c, true);
        EXPECT_EQ(frames.start, frames.end);
    }
}

} // namespace
} // namespace corvelle
