#include "AgentsSamplesForTests.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowSidebar.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvelleAppUI/MenuBar/MenuBarContentView.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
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
    void SetUp() override {
        MainWindowTest::SetUp();
        UsageStats::setSharedForTesting(std::make_unique<UsageStats>(platform.defaults(), Calendar{}));
    }

    struct Shown {
        QWidget* window;
        // The part of the window whose frames are compared (none: the whole window).
        std::function<QWidget*()> part;
    };

    struct Case {
        const char* name;
        // The view in its first state.
        std::function<Shown(ViewTransitionTest&)> make;
        // The change: the permission inputs pinned to `after`, and `act` when given.
        std::optional<SettingsPermissionsState> after;
        std::function<void(ViewTransitionTest&, QWidget*)> act;
    };

    Shown place(QWidget* content, QSize size, std::optional<SettingsPermissionsState> pinned,
                std::function<QWidget*()> part = {}) {
        QWidget* w = window(content);
        EnvironmentScope& scope = EnvironmentScope::on(w);
        scope.setSettingsPageScrolls(false);
        if (pinned)
            scope.setSettingsPermissionsOverride(pinned);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(size);
        w->show();
        settle();
        // The view was made before its window pinned the inputs: what that changed settles first.
        advance(3);
        settle();
        return {w, std::move(part)};
    }

    // Frames of the case's view: right after the change, 0.1 s into it and once it has settled.
    struct Frames {
        QImage start, mid, end;
    };
    Frames run(const Case& c, bool reduceMotion) {
        const Shown shown = c.make(*this);
        EnvironmentScope& scope = EnvironmentScope::on(shown.window);
        scope.setReduceMotion(reduceMotion);
        settle();
        if (c.after)
            scope.setSettingsPermissionsOverride(c.after);
        if (c.act)
            c.act(*this, shown.window);
        settle();
        QRect area = shown.window->rect();
        if (shown.part) {
            QWidget* part = shown.part();
            area = QRect(part->mapTo(shown.window, QPoint()), part->size());
        }
        const auto frame = [&] { return WidgetSnapshot::render(shown.window).copy(area); };
        Frames frames;
        frames.start = frame();
        advance(0.1);
        frames.mid = frame();
        advance(3);
        settle();
        frames.end = frame();
        return frames;
    }

    static std::vector<Case> cases() {
        const SettingsPermissionsState ready{true, std::nullopt};
        const SettingsPermissionsState noAccessibility{false, std::nullopt};
        const SettingsPermissionsState signedOut{true, SettingsAccountNeed::signIn};
        return {
            {"Sidebar: a mark grows in, the footer's status cross-fades",
             [](ViewTransitionTest& t) {
                 t.settings->setIsEnabled(true);
                 return t.place(new MainWindowSidebar(MainWindowRouter::shared(), *t.settings), {216, 420},
                                SettingsPermissionsState{true, std::nullopt});
             },
             signedOut,
             {}},
            {"Sidebar: a mark shrinks away",
             [](ViewTransitionTest& t) {
                 return t.place(new MainWindowSidebar(MainWindowRouter::shared(), *t.settings), {216, 420},
                                SettingsPermissionsState{false, SettingsAccountNeed::signIn});
             },
             signedOut,
             {}},
            {"Home: the title, orb and chips give way to the fix row",
             [](ViewTransitionTest& t) {
                 t.settings->setIsEnabled(true);
                 return t.place(
                     new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *t.settings, *t.stats),
                     {644, 900}, SettingsPermissionsState{true, std::nullopt});
             },
             noAccessibility,
             {}},
            {"Home: the fix row leaves for the chips",
             [](ViewTransitionTest& t) {
                 t.settings->setIsEnabled(false);
                 return t.place(
                     new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *t.settings, *t.stats),
                     {644, 900}, SettingsPermissionsState{true, SettingsAccountNeed::signIn});
             },
             ready,
             {}},
            {"AI Agents: the restart note appears", [](ViewTransitionTest& t) { return t.agents(); },
             std::nullopt,
             [](ViewTransitionTest&, QWidget* w) {
                 w->findChild<MainWindowAgentsSection*>()->card(AgentTool::cursor)->toggle()->trigger();
             }},
            {"AI Agents: the error note appears", [](ViewTransitionTest& t) { return t.agents(); },
             std::nullopt,
             [](ViewTransitionTest& t, QWidget* w) {
                 t.control->failure = std::make_exception_ptr(std::runtime_error("Disk full."));
                 w->findChild<MainWindowAgentsSection*>()->card(AgentTool::cursor)->toggle()->trigger();
             }},
            {"Apps: a row arrives",
             [](ViewTransitionTest& t) {
                 t.settings->setExcludedBundleIdentifiers({"org.example.Notes"});
                 return t.place(new MainWindowAppsSection(*t.settings), {644, 900}, std::nullopt);
             },
             std::nullopt,
             [](ViewTransitionTest& t, QWidget*) {
                 t.settings->setExcludedBundleIdentifiers({"org.example.Notes", "org.example.Sketch"});
             }},
            {"Apps: a row leaves",
             [](ViewTransitionTest& t) {
                 t.settings->setExcludedBundleIdentifiers({"org.example.Notes", "org.example.Sketch"});
                 return t.place(new MainWindowAppsSection(*t.settings), {644, 900}, std::nullopt);
             },
             std::nullopt,
             [](ViewTransitionTest& t, QWidget*) {
                 t.settings->setExcludedBundleIdentifiers({"org.example.Notes"});
             }},
            {"Permissions: granting swaps the steps for the note",
             [](ViewTransitionTest& t) {
                 return t.place(new MainWindowPermissionsSection(LaunchAtLoginControl::live()), {644, 700},
                                SettingsPermissionsState{false, std::nullopt});
             },
             ready,
             {}},
            {"Tray panel: the status changes and the warning slides in",
             [](ViewTransitionTest& t) {
                 AppSettings::shared().setIsEnabled(true);
                 return t.place(new MenuBarContentView([] {}), {300, 420},
                                SettingsPermissionsState{true, std::nullopt});
             },
             noAccessibility,
             {}},
            {"Tray panel: the warning slides away",
             [](ViewTransitionTest& t) {
                 AppSettings::shared().setIsEnabled(false);
                 return t.place(new MenuBarContentView([] {}), {300, 420},
                                SettingsPermissionsState{true, SettingsAccountNeed::signIn});
             },
             ready,
             {}},
        };
    }

    // The AI Agents page over the sample tools; frames show Cursor's details, below its switch.
    Shown agents() {
        control = std::make_shared<ScriptedAgentToolControl>(testing::sampleToolStates());
        auto* page = new MainWindowAgentsSection(control, log, reports, {});
        return place(page, {644, 1400}, std::nullopt,
                     [page] { return page->card(AgentTool::cursor)->restartNote()->parentWidget(); });
    }

    std::shared_ptr<ScriptedAgentToolControl> control;
    AgentMessageLog log{std::nullopt};
    AgentToolsReports reports;
};

TEST_F(ViewTransitionTest, ChangesPlayOverFramesOnTheClock) {
    const std::vector<Case> all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        const Frames frames = run(all[i], false);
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
        const Frames frames = run(c, true);
        EXPECT_EQ(frames.start, frames.end);
    }
}

} // namespace
} // namespace corvelle
