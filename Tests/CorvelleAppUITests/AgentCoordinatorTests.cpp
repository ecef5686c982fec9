/*
 * Runs the agent coordinator over a temporary home folder, with a scripted clock and scripted
 * notifications, and judges it by the files it leaves and the notices it posts. A test writes a
 * tool's server list and the user's choice into the settings, then make() builds the coordinator
 * and start() runs the first pass before it returns. Later passes happen only when the test moves
 * the clock. The last test leaves the coordinator out and drives the settings switch, which works
 * on the same files and settings.
 */
#include "CorvelleAgents/Config/AgentConfigurator.h"
#include "CorvelleAgents/Config/AgentShim.h"
#include "CorvelleAppUI/Coordinators/AgentCoordinator.h"
#include "CorvelleAppUI/Support/LiveAgentToolControl.h"
#include "CorvelleEngine/Agents/AgentPolishService.h"
#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "Support/QtApp.h"
#include "Support/ScriptedRewriteProvider.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

// A server entry as a user would write it. The package in its arguments is what identifies the
// service, so the entry can stand under any key and still be announced as Slack.
json slackServer(const std::string& token = "xoxb-1") {
    return {{"command", "npx"},
            {"args", {"-y", "@modelcontextprotocol/server-slack"}},
            {"env", {{"SLACK_BOT_TOKEN", token}}}};
}

json discordServer() {
    return {{"command", "npx"}, {"args", {"-y", "mcp-discord"}}};
}

// Owns everything the coordinator works with. The settings, reviews, log and reports are handed on
// from here, so they have to outlive it.
class AgentCoordinatorTest : public ::testing::Test {
public:
    AgentCoordinatorTest() {
        testing::ensureGuiApp();
        scripted.install();
    }
    ~AgentCoordinatorTest() override {
        // The coordinator goes first, while the scripted platform it takes its clock and
        // notifications from is still installed.
        coordinator.reset();
        Platform::reset();
    }

    AgentPaths paths() const { return AgentPaths{home.path()}; }
    std::filesystem::path cursorFile() const { return home / ".cursor/mcp.json"; }
    // Replaces the whole file. To add a server, a test reads the current list, extends it and
    // writes it back, which keeps entries that are already wrapped.
    void writeCursor(const json& servers) { writeFile(cursorFile(), json{{"mcpServers", servers}}.dump(2)); }
    json cursorServers() const { return json::parse(readFile(cursorFile())).at("mcpServers"); }
    // A covered server is one whose command has been replaced by Corvelle's own executable. An
    // entry without a command is judged as an empty string and doesn't throw.
    bool isWrapped(const json& server) const {
        return AgentShim::isAgentExecutable(server.value("command", std::string()));
    }

    // Puts a new coordinator in place of the previous one. The old one is destroyed only after the
    // new one is built, so a test that makes several calls stop() on each before the next.
    AgentCoordinator& make() {
        AgentCoordinator::Environment environment;
        environment.paths = paths();
        environment.agentBinary = testing::buildDir() / "bin/corvelle-agent";
        // Time comes from the script, so a test can cover a minute without waiting for it.
        environment.clock = scripted.services().monotonic;
        environment.notifications = scripted.services().notifications;
        // The notices are compared word for word, so their language can't depend on the machine.
        environment.locale = "en_US";
        coordinator = std::make_unique<AgentCoordinator>(
            environment, settings,
            std::make_unique<AgentPolishService>(settings, reviews, log, reports, provider, scripted.clock(),
                                                 AgentWire::rewriteTimeout),
            std::make_unique<AgentReviewPanelController>(reviews, scripted.services()));
        return *coordinator;
    }
    const QList<std::pair<QString, QString>>& notices() { return scripted.notifications().posted; }

    ScriptedPlatform scripted;
    testing::TempDir home;
    MemoryUserDefaults defaults;
    AppSettings settings{defaults};
    AgentReviewStore reviews{scripted.clock()};
    AgentMessageLog log{std::nullopt};
    AgentToolsReports reports;
    std::shared_ptr<testing::ScriptedRewriteProvider> provider =
        std::make_shared<testing::ScriptedRewriteProvider>();
    std::unique_ptr<AgentCoordinator> coordinator;
};

TEST_F(AgentCoordinatorTest, StartWritesTheLauncherServesTheSocketAndStopLeavesNothing) {
    auto& agents = make();
    agents.start();
    // The launcher must name the agent binary given in the environment.
    EXPECT_NE(readFile(paths().shim()).find((testing::buildDir() / "bin/corvelle-agent").string()),
              std::string::npos);
    EXPECT_TRUE(agents.isServing());
    EXPECT_TRUE(std::filesystem::exists(paths().socket()));
    EXPECT_TRUE(agents.isReconciling());
    agents.stop(); // before the first tick
    EXPECT_FALSE(agents.isReconciling());
    EXPECT_FALSE(std::filesystem::exists(paths().socket()));
    // Stopping a second time must do no harm.
    agents.stop();
}

TEST_F(AgentCoordinatorTest, ASocketThatCannotStartLeavesTheRestRunning) {
    // A plain file stands where the support folder should be, so the socket has no place to be
    // created. start() must come through this and still schedule its passes.
    writeFile(paths().support(), "a file where Corvelle's folder belongs");
    auto& agents = make();
    agents.start();
    EXPECT_FALSE(agents.isServing());
    EXPECT_TRUE(agents.isReconciling());
}

// The passes as a table: the tools' files and the user's choices before, what a pass leaves.
TEST_F(AgentCoordinatorTest, ReconcileFollowsTheUsersChoices) {
    // The setup takes the fixture as an argument, so the lambdas in the table capture nothing.
    struct Case {
        const char* name;
        std::function<void(AgentCoordinatorTest&)> before;
        bool polishing; // settings afterwards
        bool wrapped;   // Cursor's slack server afterwards
        int notices;
    };
    const Case cases[] = {
        {"enabled by the user: covered and announced",
         [](AgentCoordinatorTest& t) {
             t.writeCursor({{"slack", slackServer()}});
             t.settings.setPolishing(AgentTool::cursor, true);
         },
         true, true, 1},
        {"never switched, the file already shows polishing: adopted, nothing new to announce",
         [](AgentCoordinatorTest& t) {
             t.writeCursor({{"slack", slackServer()}});
             // Edits only the tool's file and leaves the settings alone. The pass then finds
             // polishing in the file but no choice by the user, and records it as switched on.
             AgentConfigurator{t.paths()}.turnOn(AgentTool::cursor);
         },
         true, true, 0},
        {"turned off by the user while the file still shows polishing: never touched",
         [](AgentCoordinatorTest& t) {
             t.writeCursor({{"slack", slackServer()}});
             LiveAgentToolControl control(t.paths(), t.settings);
             control.setOn(true, AgentTool::cursor);
             // Switching on and then off leaves a mark that the user turned the tool off. That
             // mark is the only difference from the case above once the file shows polishing
             // again, and it keeps the pass from adopting it.
             control.setOn(false, AgentTool::cursor);
             AgentConfigurator{t.paths()}.turnOn(AgentTool::cursor); // say, a backup put back
         },
         false, true, 0},
        {"never enabled, file not polishing: left alone",
         [](AgentCoordinatorTest& t) {
             t.writeCursor({{"slack", slackServer()}});
         },
         false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder, one settings object and one list of notices, so each is
        // put back to a blank start. The turned-off mark needs its own reset, or it would carry
        // over from the third case to the fourth.
        std::filesystem::remove_all(home.path() / ".cursor");
        settings.setPolishing(AgentTool::cursor, false);
        settings.setTurnedOff(AgentTool::cursor, false);
        scripted.notifications().posted.clear();
        c.before(*this);
        // Read after the setup and before start(), so that any difference later comes from the
        // pass.
        const std::string before = readFile(cursorFile());
        auto& agents = make();
        agents.start();
        EXPECT_EQ(settings.isPolishing(AgentTool::cursor), c.polishing);
        EXPECT_EQ(isWrapped(cursorServers().at("slack")), c.wrapped);
        if (!c.polishing) {
            EXPECT_EQ(readFile(cursorFile()), before) << "the file is not written";
        }
        EXPECT_EQ(notices().size(), c.notices);
        agents.stop();
    }
}

TEST_F(AgentCoordinatorTest, AServerAddedBetweenPassesIsCoveredWithinAMinuteAndAnnouncedAlone) {
    writeCursor({{"slack", slackServer()}});
    settings.setPolishing(AgentTool::cursor, true);
    auto& agents = make();
    agents.start();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0].first, "Corvelle now polishes Slack in Cursor");
    EXPECT_EQ(notices()[0].second, "Restart Cursor to apply.");

    // Starts from the file as the first pass left it, so Slack is already wrapped and only Discord
    // is new.
    json servers = cursorServers();
    servers["discord"] = discordServer();
    writeCursor(servers);
    // The first pass ran at 0 s and the next is due at 60 s. At 59 s the new server is still
    // unannounced, and one second more brings the pass that covers it.
    scripted.clock().advance(59s);
    EXPECT_EQ(notices().size(), 1) << "a pass that finds nothing new says nothing";
    scripted.clock().advance(1s);
    ASSERT_EQ(notices().size(), 2);
    EXPECT_EQ(notices()[1].first, "Corvelle now polishes Discord in Cursor");
    EXPECT_TRUE(isWrapped(cursorServers().at("discord")));
    // At 120 s both servers are already wrapped, so this pass has nothing to tell.
    scripted.clock().advance(60s);
    EXPECT_EQ(notices().size(), 2);
}

TEST_F(AgentCoordinatorTest, TheNoticeNamesEachServiceOnceAsTheCatalogNamesIt) {
    // Two entries reach Slack under keys of the user's choosing; one reaches Discord.
    writeCursor({{"team-slack", slackServer()}, {"slack", slackServer()}, {"chat", discordServer()}});
    settings.setPolishing(AgentTool::cursor, true);
    make().start();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0].first, "Corvelle now polishes Discord and Slack in Cursor");
}

TEST_F(AgentCoordinatorTest, ClaudeCodeNeedsNoRestart) {
    writeFile(home / ".claude.json", json{{"mcpServers", {{"slack", slackServer()}}}}.dump());
    settings.setPolishing(AgentTool::claudeCode, true);
    make().start();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0].first, "Corvelle now polishes Slack in Claude Code");
    // The body is empty, where the notice for Cursor asks for a restart.
    EXPECT_EQ(notices()[0].second, "");
}

TEST_F(AgentCoordinatorTest, AToolThatCannotBeCoveredDoesNotStopTheOthers) {
    // Claude Code's file can't be parsed, so its part of the pass fails. Cursor must still be
    // covered, and the unreadable file must keep its content.
    writeFile(home / ".claude.json", "{ not json");
    settings.setPolishing(AgentTool::claudeCode, true);
    writeCursor({{"slack", slackServer()}});
    settings.setPolishing(AgentTool::cursor, true);
    make().start();
    EXPECT_TRUE(isWrapped(cursorServers().at("slack")));
    EXPECT_EQ(readFile(home / ".claude.json"), "{ not json");
}

TEST(AgentCoordinatorTexts, NamesAreJoinedTheWayTheLanguageListsThem) {
    // Both the joining word and the comma before it depend on the locale: three names give "gmail,
    // and discord" in en_US but "gmail and discord" in en_GB.
    const struct {
        QStringList names;
        const char* locale;
        const char* joined;
    } cases[] = {
        {{"slack"}, "en_US", "slack"},
        {{"slack", "gmail"}, "en_US", "slack and gmail"},
        {{"slack", "gmail", "discord"}, "en_US", "slack, gmail, and discord"},
        {{"slack", "gmail", "discord"}, "en_GB", "slack, gmail and discord"},
        {{"slack", "gmail"}, "de_DE", "slack und gmail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentCoordinator::joinedList(c.names, c.locale), c.joined) << c.locale;
    // The title uses the names as they are given. "team-slack" stays as it is here, so the
    // catalog's names must be looked up before this call.
    EXPECT_EQ(AgentCoordinator::notificationTitle({"team-slack", "gmail"}, AgentTool::claudeDesktop, "en_US"),
              "Corvelle now polishes team-slack and gmail in Claude Desktop");
    EXPECT_EQ(AgentCoordinator::notificationBody(AgentTool::vsCode), "Restart VS Code to apply.");
}

TEST_F(AgentCoordinatorTest, TheSwitchShowsTheChoiceAndRecordsItOnlyAfterTheEdit) {
    writeCursor({{"slack", slackServer()}});
    // Wraps the server in the file without touching the settings, so the file and the user's
    // choice disagree. The switch must show the choice.
    AgentConfigurator{paths()}.turnOn(AgentTool::cursor);
    LiveAgentToolControl control(paths(), settings);
    const auto state = control.state(AgentTool::cursor);
    // std::get below throws when the state holds another alternative, so the test ends here in
    // that case.
    ASSERT_TRUE(std::holds_alternative<AgentToolState::Ready>(state.value));
    EXPECT_FALSE(std::get<AgentToolState::Ready>(state.value).isOn) << "the user has not chosen it";

    writeFile(cursorFile(), "{ broken");
    // The edit fails on the broken file before the choice is recorded. If the setting were written
    // first, the switch would claim a polishing that the file doesn't have.
    EXPECT_ANY_THROW(control.setOn(true, AgentTool::cursor));
    EXPECT_FALSE(settings.isPolishing(AgentTool::cursor));
    EXPECT_TRUE(std::holds_alternative<AgentToolState::Unreadable>(control.state(AgentTool::cursor).value));
}

} // namespace
} // namespace corvelle
