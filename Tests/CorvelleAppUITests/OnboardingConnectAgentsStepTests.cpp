/*
 * Checks the onboarding step that connects AI tools, first through its row model alone and then
 * through the real page in a rendered window. A scripted tool controller stands in for the config
 * files: a test fills in its states, opens the page, presses buttons or switches, and reads back
 * titles, errors and step changes. The page and the test share that one controller object, so
 * states have to be scripted before the page opens. Time moves through explicit advance calls,
 * which lets the tests land just before and just after the delayed move to the next step.
 */
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwitch.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingConnectAgentsStep.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "OnboardingTestSupport.h"

#include <map>
#include <set>

namespace corvelle {
namespace {

using Step = OnboardingStep;
using Row = OnboardingAgentToolsModel::Row;
using testing::keep;
using testing::near;
using testing::pixelAt;

// An empty name falls back to the connector's id, so a name is passed just where two servers share
// a connector. The last field is true for remoteUnsupported coverage and false for any other.
ConfiguredServer server(const Connector& connector, ServerCoverage coverage, std::string name = {}) {
    return {name.empty() ? connector.id : std::move(name), connector, coverage,
            coverage == ServerCoverage::remoteUnsupported};
}

// Long enough to wrap under the tool's name.
const char* const lockedReason =
    "the file is locked by another program that keeps it open while it runs, so nothing can change it";

// The tools as a test sets them up; switching a tool in `failing` throws as a broken file does.
class ScriptedTools : public AgentToolControlling {
public:
    // A tool with no entry reads as not installed, so a test lists just the tools it cares about.
    AgentToolState state(AgentTool tool) const override {
        const auto found = states.find(tool);
        return found == states.end() ? AgentToolState::notInstalled() : found->second;
    }
    // The counter rises before the failure check, so failed attempts count too. A failing tool
    // throws before its state is touched and keeps its old position. A tool that has no entry, or
    // whose state isn't Ready, makes at() or std::get throw, so this must be called for ready
    // tools alone.
    void setOn(bool on, AgentTool tool) override {
        ++switches;
        if (failing.contains(tool))
            throw AgentConfigError::unreadable("/home/ada/.cursor/mcp.json", lockedReason);
        auto& ready = std::get<AgentToolState::Ready>(states.at(tool).value);
        ready.isOn = on;
    }
    // Replaces whatever state the tool had. The single polished Slack server is what makes such a
    // row's detail read "Slack connector".
    void ready(AgentTool tool, bool isOn) {
        states[tool] =
            AgentToolState::ready(isOn, {server(ConnectorCatalog::slack(), ServerCoverage::polished)});
    }

    std::map<AgentTool, AgentToolState> states;
    std::set<AgentTool> failing;
    int switches = 0;
};

TEST(OnboardingAgentTools, ConnectorSummaryNamesLocalConnectorsElseRemoteOnesElseNone) {
    const Connector& slack = ConnectorCatalog::slack();
    const Connector& gmail = ConnectorCatalog::gmail();
    const Connector& discord = ConnectorCatalog::discord();
    struct Case {
        std::vector<ConfiguredServer> servers;
        QString expected;
    };
    // A remoteUnsupported connector is named only when no other kind is present: polished Slack
    // beside remote Gmail gives just Slack. Servers that are notPolished still count as local, as
    // Discord does below. In the last case four servers give three names, because the second
    // Discord server folds into the first and the order of first appearance stays.
    const std::vector<Case> cases{
        {{server(slack, ServerCoverage::polished), server(gmail, ServerCoverage::remoteUnsupported)},
         "Slack connector"},
        {{server(gmail, ServerCoverage::remoteUnsupported)}, "Gmail runs remotely, out of Corvelle’s reach"},
        {{server(gmail, ServerCoverage::remoteUnsupported), server(slack, ServerCoverage::remoteUnsupported)},
         "Gmail and Slack runs remotely, out of Corvelle’s reach"},
        {{}, "No supported messaging connector yet"},
        // Two servers of one connector are one name; the first of each name keeps its place.
        {{server(slack, ServerCoverage::notPolished, "a"), server(slack, ServerCoverage::polished, "b")},
         "Slack connector"},
        {{server(discord, ServerCoverage::notPolished), server(slack, ServerCoverage::polished)},
         "Discord and Slack connectors"},
        {{server(discord, ServerCoverage::notPolished), server(slack, ServerCoverage::polished),
          server(discord, ServerCoverage::polished, "again"), server(gmail, ServerCoverage::polished)},
         "Discord, Slack, and Gmail connectors"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Row::connectorSummary(c.servers), c.expected);
}

TEST(OnboardingAgentTools, RowsPutFoundToolsFirstAndSayWhatTheyAre) {
    ScriptedTools tools;
    tools.ready(AgentTool::vsCode, false);
    // An unreadable tool counts as found, so it sorts with the ready one ahead of the two missing
    // tools. The full path goes in, but the row's detail shows the file name alone.
    tools.states[AgentTool::cursor] =
        AgentToolState::unreadable("/home/ada/.cursor/mcp.json", "line 3: a comma is missing");
    OnboardingAgentToolsModel model(tools);
    std::vector<AgentTool> order;
    std::vector<QString> details;
    for (const Row& row : model.rows()) {
        order.push_back(row.tool);
        details.push_back(row.detail());
    }
    EXPECT_EQ(order, (std::vector{AgentTool::cursor, AgentTool::vsCode, AgentTool::claudeCode,
                                  AgentTool::claudeDesktop}));
    EXPECT_EQ(details,
              (std::vector<QString>{"Can’t read mcp.json: line 3: a comma is missing", "Slack connector",
                                    "Not found on this computer", "Not found on this computer"}));
    EXPECT_TRUE(model.hasFoundTools());
    // VS Code is ready but off, and that alone is enough for the offer.
    EXPECT_TRUE(model.offersPolishAll());

    // The unreadable tool never counts for polishing all.
    tools.ready(AgentTool::vsCode, true);
    // The state was changed in the controller directly, not through the model, so the model has to
    // be told to read this tool again. With VS Code on, no ready tool is left to switch, though
    // Cursor still can't be read.
    model.refresh(AgentTool::vsCode, std::nullopt);
    EXPECT_FALSE(model.offersPolishAll());
    EXPECT_EQ(model.rows()[0].tool, AgentTool::cursor) << "a refresh never reorders";
}

class OnboardingConnectAgentsTest : public testing::OnboardingTest {
protected:
    // The controller is handed over before show builds the view. The step signal is connected
    // after show, so steps records later moves and not the opening on this step. The cast gives
    // null if the view shows some other page.
    OnboardingConnectAgentsStep* open(Appearance appearance = Appearance::light) {
        agentControl = scripted;
        view = show({}, Step::connectAgents, {}, {}, appearance);
        QObject::connect(&view->flow(), &OnboardingFlow::stepChanged,
                         [this](Step step) { steps.push_back(step); });
        return qobject_cast<OnboardingConnectAgentsStep*>(view->page());
    }
    QString primaryTitle() const { return view->navigationBar()->primaryAction().title; }
    // No secondary action reads as an empty title, so tests compare with "" to check that the
    // button is absent.
    QString secondaryTitle() const {
        const auto& action = view->flow().secondaryAction();
        return action ? action->title : QString();
    }
    // Gives null when the page has no entry for the tool. Callers use the result unchecked, which
    // works because tools that aren't installed have entries as well.
    OnboardingAgentToolEntry* entry(OnboardingConnectAgentsStep* page, AgentTool tool) const {
        for (OnboardingAgentToolEntry* entry : page->entries())
            if (entry->tool() == tool)
                return entry;
        return nullptr;
    }

    std::shared_ptr<ScriptedTools> scripted = std::make_shared<ScriptedTools>();
    // Bound to the object that scripted owns, so it must be declared after scripted. Assigning to
    // it resets that shared object in place and doesn't swap the pointer the page was given.
    ScriptedTools& tools = *scripted;
    OnboardingView* view = nullptr;
    std::vector<Step> steps;
};

TEST_F(OnboardingConnectAgentsTest, TheBarFollowsWhichReadyToolsAreOn) {
    struct Case {
        const char* name;
        std::vector<std::pair<AgentTool, bool>> ready;
        QString primary, secondary;
    };
    // The polish offer depends on whether a ready tool is off, and the secondary title on whether
    // one is already on: with none on it is "Set up later", with some on "Continue".
    const std::vector<Case> cases{
        {"nothing installed", {}, "Continue", ""},
        {"all on", {{AgentTool::cursor, true}, {AgentTool::vsCode, true}}, "Continue", ""},
        {"none on", {{AgentTool::cursor, false}}, "Polish my AI tools", "Set up later"},
        {"some on",
         {{AgentTool::cursor, true}, {AgentTool::vsCode, false}},
         "Polish my AI tools",
         "Continue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears states, failures and the switch count left by the previous case.
        tools = {};
        for (const auto& [tool, on] : c.ready)
            tools.ready(tool, on);
        OnboardingConnectAgentsStep* page = open();
        ASSERT_NE(page, nullptr);
        settle();
        EXPECT_EQ(primaryTitle(), c.primary);
        EXPECT_EQ(secondaryTitle(), c.secondary);
        EXPECT_EQ(page->isNoneFoundNoteShown(), c.ready.empty());
        if (c.primary != "Continue") {
            EXPECT_EQ(view->navigationBar()->primaryAction().systemImage, "sparkles");
        }
    }
}

TEST_F(OnboardingConnectAgentsTest, PolishingAllTurnsEveryReadyToolOnAndMovesOnOnce0Point9SecondsLater) {
    tools.ready(AgentTool::cursor, false);
    tools.ready(AgentTool::claudeCode, false);
    tools.states[AgentTool::vsCode] = AgentToolState::unreadable("/x/settings.json", "broken");
    OnboardingConnectAgentsStep* page = open();
    settle();
    view->navigationBar()->primaryButton()->trigger();
    // Cursor and Claude Code make two. An attempt on VS Code would have raised the count to three,
    // since attempts are counted before they can fail.
    EXPECT_EQ(tools.switches, 2) << "the unreadable tool is left alone";
    EXPECT_TRUE(entry(page, AgentTool::cursor)->toggle()->isOn());
    EXPECT_TRUE(entry(page, AgentTool::claudeCode)->toggle()->isOn());
    EXPECT_EQ(primaryTitle(), "Continue") << "back to the default at once";
    EXPECT_EQ(secondaryTitle(), "");
    EXPECT_TRUE(page->hasPendingAdvance());

    // 53 frames of 1/60 s stop just short of the 0.9 s pause; the 0.017 s after them brings the
    // total to about 0.9003 s, just past it.
    for (int frame = 0; frame < 53; ++frame)
        advance(1.0 / 60); // 0.883 s
    EXPECT_TRUE(steps.empty());
    advance(0.017);
    EXPECT_EQ(steps, std::vector<Step>{Step::finish});
    // More time must not add a second step change.
    advance(3);
    EXPECT_EQ(steps, std::vector<Step>{Step::finish});
}

TEST_F(OnboardingConnectAgentsTest, LeavingOrSwitchingOffBeforeTheAdvanceKeepsTheFlowWhereItIs) {
    tools.ready(AgentTool::cursor, false);
    tools.ready(AgentTool::vsCode, false);
    OnboardingConnectAgentsStep* page = open();
    settle();
    view->navigationBar()->primaryButton()->trigger();
    // A tool switched off again within the pause: the page stays.
    entry(page, AgentTool::vsCode)->toggle()->trigger();
    EXPECT_FALSE(entry(page, AgentTool::vsCode)->toggle()->isOn());
    EXPECT_EQ(primaryTitle(), "Polish my AI tools");
    // Well past the 0.9 s pause, so an advance still pending would have shown up in steps.
    advance(2);
    EXPECT_TRUE(steps.empty());

    // Polished again, then Back within the pause: the advance is cancelled with the page.
    view->navigationBar()->primaryButton()->trigger();
    view->flow().back();
    advance(2);
    // The one recorded step is the move back. A surviving timer would have added the finish step
    // after it.
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
}

TEST_F(OnboardingConnectAgentsTest, AFailedSwitchShowsItsErrorUnderTheToolAndNothingMovesOn) {
    tools.ready(AgentTool::cursor, false);
    tools.ready(AgentTool::vsCode, false);
    tools.failing = {AgentTool::cursor};
    OnboardingConnectAgentsStep* page = open();
    settle();
    // Cursor's switch throws, yet VS Code is still switched on: one failure doesn't stop the
    // others. Because a ready tool remains off, the polish offer stays and no advance is
    // scheduled.
    view->navigationBar()->primaryButton()->trigger();
    EXPECT_FALSE(entry(page, AgentTool::cursor)->toggle()->isOn()) << "the old position again";
    EXPECT_TRUE(entry(page, AgentTool::vsCode)->toggle()->isOn());
    const QString error = entry(page, AgentTool::cursor)->error();
    EXPECT_TRUE(error.contains(lockedReason)) << error.toStdString();
    EXPECT_EQ(primaryTitle(), "Polish my AI tools");
    // VS Code is on by now, so the way past is "Continue" and not "Set up later".
    EXPECT_EQ(secondaryTitle(), "Continue");
    EXPECT_FALSE(page->hasPendingAdvance());
    settle();
    // Every wrapped line of the error shows; a card held to its one-line hint cut them off.
    const auto texts = entry(page, AgentTool::cursor)->findChildren<OnboardingText*>();
    // The entry holds several texts, so the error is found by its content.
    const auto shown = std::ranges::find_if(
        texts, [&](const OnboardingText* text) { return text->text().contains(lockedReason); });
    ASSERT_NE(shown, texts.end());
    const int needed = (*shown)->heightForWidth((*shown)->width());
    // At a width of 10000 the text needs no wrapping, which gives its unwrapped height. Needing
    // more at the real width proves that it wraps; without this, the height check below could pass
    // on a single line.
    EXPECT_GT(needed, (*shown)->heightForWidth(10000)) << "the error wraps at this width";
    EXPECT_GE((*shown)->height(), needed);
    keep(WidgetSnapshot::render(view->window()), "onboarding-connect-agents-failed-light");
    advance(3);
    EXPECT_TRUE(steps.empty());

    // Switched by hand once the file is fixed: the error goes, and nothing advances even with
    // every tool on.
    tools.failing.clear();
    // This leaves the same states as a successful polish, but only the bar's polish button starts
    // the timed advance.
    entry(page, AgentTool::cursor)->toggle()->trigger();
    EXPECT_TRUE(entry(page, AgentTool::cursor)->toggle()->isOn());
    EXPECT_EQ(entry(page, AgentTool::cursor)->error(), "");
    EXPECT_EQ(primaryTitle(), "Continue");
    advance(3);
    EXPECT_TRUE(steps.empty());
}

TEST_F(OnboardingConnectAgentsTest, ScreenReadersMeetTheSwitchesAndTheUnreadableMark) {
    tools.ready(AgentTool::claudeDesktop, true);
    tools.states[AgentTool::cursor] = AgentToolState::unreadable("/x/mcp.json", "broken");
    OnboardingConnectAgentsStep* page = open();
    settle();
    OnboardingSwitch* toggle = entry(page, AgentTool::claudeDesktop)->toggle();
    EXPECT_TRUE(toggle->isVisible());
    auto* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Polish Claude Desktop");
    EXPECT_TRUE(accessible->state().checked);

    OnboardingAgentToolEntry* unreadable = entry(page, AgentTool::cursor);
    // The entry keeps its switch object even when it has none to offer, so the check is on
    // visibility and not on null.
    EXPECT_FALSE(unreadable->toggle()->isVisible());
    ASSERT_TRUE(unreadable->warning()->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(unreadable->warning())->text(QAccessible::Name),
              "Can’t read its settings");
    EXPECT_FALSE(entry(page, AgentTool::vsCode)->toggle()->isVisible()) << "not installed: nothing";
    // The one ready tool is already on, and the unreadable one doesn't bring up the polish offer.
    EXPECT_EQ(primaryTitle(), "Continue");
}

TEST_F(OnboardingConnectAgentsTest, RendersDimMissingToolsInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        tools = {};
        tools.ready(AgentTool::cursor, true);
        // Opening again replaces view, so the entries below are looked up from the current page on
        // each pass.
        open(appearance);
        settle();
        const QImage image = WidgetSnapshot::render(view->window());
        keep(image,
             std::string("onboarding-connect-agents-") + (appearance == Appearance::dark ? "dark" : "light"));
        // The image is in device pixels; dividing by the ratio gives the window size in points on
        // any screen scale.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(860, 600));
        EXPECT_TRUE(near(pixelAt(image, {4, 300}), Theme::paper().resolved(appearance)));
        // The found tool's icon tile is paper2 under the symbol; the missing ones' are cardWell at
        // half strength, so they differ.
        OnboardingAgentToolEntry* found =
            entry(qobject_cast<OnboardingConnectAgentsStep*>(view->page()), AgentTool::cursor);
        OnboardingAgentToolEntry* missing =
            entry(qobject_cast<OnboardingConnectAgentsStep*>(view->page()), AgentTool::vsCode);
        // 3 points into the tile, level with its middle: left of the symbol.
        const QPoint tileEdge(17, found->height() / 2);
        const QColor foundTile = pixelAt(image, found->mapTo(view->window(), tileEdge));
        const QColor missingTile =
            pixelAt(image, missing->mapTo(view->window(), QPoint(17, missing->height() / 2)));
        EXPECT_TRUE(near(foundTile, Theme::paper2().resolved(appearance), 6));
        // Checks just that the two tiles can be told apart, not the exact blended colour of the
        // dimmed one.
        EXPECT_FALSE(near(missingTile, foundTile, 2));
    }
}

} // namespace
} // namespace corvelle
