// The AI Agents page's texts, presentation records and model, apart from any view.
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAppUI/MainWindow/AgentCardContent.h"
#include "CorvelleAppUI/MainWindow/AgentMessageRowContent.h"
#include "CorvelleAppUI/MainWindow/AgentsCopy.h"
#include "CorvelleAppUI/MainWindow/AgentsSectionModel.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "Support/EventLoop.h"
#include "Support/QtApp.h"

#include <QUrlQuery>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace corvelle {
namespace {

namespace fs = std::filesystem;

// Builds one entry of a tool's server list. The name is taken by value and moved in; remote
// defaults to false, so only a hosted server has to say so.
ConfiguredServer server(std::string name, const Connector& connector, ServerCoverage coverage,
                        bool remote = false) {
    return {std::move(name), connector, coverage, remote};
}

TEST(AgentsCopyTest, DurationsListsAndCounts) {
    // The rows pin the order of the steps: the value is rounded to whole seconds first, then the
    // unit is picked. 0.6 rounds to 1 and takes the singular, 119.5 rounds to 120 and becomes
    // minutes while 119 stays in seconds. Minutes are cut, not rounded: 179 / 60 is 2.98 and still
    // reads "2 minutes".
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{30, "30 seconds"}, {1, "1 second"},      {0.6, "1 second"},
                     {0, "0 seconds"},   {119, "119 seconds"}, {119.5, "2 minutes"},
                     {120, "2 minutes"}, {179, "2 minutes"},   {3600, "60 minutes"}};
    // The seconds are streamed into each check, so a failure names the row that broke.
    for (const auto& c : durations)
        EXPECT_EQ(AgentsCopy::duration(c.seconds), c.text) << c.seconds;

    // The last argument is the fallback for an empty list. One name stands alone, two are joined
    // by the conjunction, and from three on commas separate the earlier names with none before the
    // conjunction.
    EXPECT_EQ(AgentsCopy::list({}, "or", "messaging"), "messaging");
    EXPECT_EQ(AgentsCopy::list({"Slack"}, "or", "messaging"), "Slack");
    EXPECT_EQ(AgentsCopy::list({"A", "B"}, "and", ""), "A and B");
    EXPECT_EQ(AgentsCopy::list({"A", "B", "C"}, "and", ""), "A, B and C");
    // The whole sentence is spelled out, names and order included, so a connector added to this
    // text or to the next one needs its expectation changed here as well.
    EXPECT_EQ(AgentsCopy::connectorNames(), "Slack, Gmail, Discord, Teams, WhatsApp or Telegram");
    EXPECT_EQ(AgentsCopy::claudeCodeConnectors(),
              "Also covers the claude.ai connectors for Slack and Gmail, with nothing to configure.");

    // Only 1 takes the singular; zero is counted as a plural.
    EXPECT_EQ(AgentsLogCopy::clearTitle(0), "Clear 0 messages?");
    EXPECT_EQ(AgentsLogCopy::clearTitle(1), "Clear 1 message?");
    EXPECT_EQ(AgentsLogCopy::clearTitle(100), "Clear 100 messages?");

    EXPECT_EQ(AgentsCopy::restartNotice(AgentTool::cursor), "Restart Cursor to apply.");
    // The flag is the state that was asked for, so the sentence ends with the opposite: a refused
    // switch to on leaves polishing "still off", and a refused switch to off leaves it "still on".
    EXPECT_EQ(AgentsCopy::toggleDidNotApply(AgentTool::cursor, true),
              "Cursor's configuration didn't change, so polishing is still off.");
    EXPECT_EQ(AgentsCopy::toggleDidNotApply(AgentTool::vsCode, false),
              "VS Code's configuration didn't change, so polishing is still on.");
    EXPECT_EQ(
        agentReviewModeDetail(AgentReviewMode::ask),
        "A card shows the polished message and waits for your choice. With no choice in 30 seconds, the "
        "message is sent as written.");
}

TEST(AgentsCopyTest, SwitchFailuresNameTheirCause) {
    // The parameter is generic because make_exception_ptr stores a copy of the static type it is
    // given. Taking a std::exception here would slice off the path and the error code that the
    // expected texts depend on.
    const auto described = [](auto error) {
        return AgentsCopy::toggleFailed(AgentTool::claudeCode, std::make_exception_ptr(error));
    };
    // Three parts are chained: the tool whose switch failed, the file that couldn't be read, and
    // the reason given for it.
    EXPECT_EQ(
        described(AgentConfigError::unreadable("/x/settings.json", "The file isn't valid JSON.")),
        "Corvelle couldn't change Claude Code's configuration: Corvelle can't read /x/settings.json: The "
        "file isn't valid JSON.");
    // The system's sentence and the file, never the library's "filesystem error:" line.
    const QString denied = described(fs::filesystem_error(
        "cannot write", "/etc/settings.json", std::make_error_code(std::errc::permission_denied)));
    // The sentence comes from the error code and the path follows in parentheses. The "cannot
    // write" handed to the exception must not show up, which the exact match makes sure of.
    EXPECT_EQ(
        denied,
        "Corvelle couldn't change Claude Code's configuration: Permission denied (/etc/settings.json).");
    // An int can be thrown but has no what() to quote, so this reaches the wording for exceptions
    // of an unknown kind.
    EXPECT_EQ(AgentsCopy::toggleFailed(AgentTool::cursor, std::make_exception_ptr(42)),
              "Corvelle couldn't change Cursor's configuration: An unknown error occurred.");
}

TEST(AgentsCopyTest, SupportLinkKeepsLineFeedsAndPlusSigns) {
    // The version carries a plus sign on purpose: many readers of a query take a bare "+" for a
    // space, which would turn the version into "1.2.0 build.7".
    const QUrl url = AgentsSupportRequest::url("1.2.0+build.7");
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "support@corvelle.app");
    // The check needs the fully encoded form, since a decoded one would show a plus whether or not
    // it had been escaped.
    const QString query = url.query(QUrl::FullyEncoded);
    // Both checks are needed. The absence of "+" alone would also hold if the sign had been
    // dropped, and "%2B" alone would not rule out a second, bare plus.
    EXPECT_FALSE(query.contains('+')) << query.toStdString();
    EXPECT_TRUE(query.contains("%2B")) << query.toStdString();
    // Read back as a mail program would: "+" stays a plus, line feeds stay line feeds.
    const QUrlQuery items(url);
    // QUrlQuery leaves a bare "+" as it is, so reading the items back can't tell an escaped plus
    // from a raw one. That is why the encoded query is checked first.
    EXPECT_EQ(items.queryItemValue("subject", QUrl::FullyDecoded),
              "Corvelle: please support another AI tool or connector");
    EXPECT_EQ(
        items.queryItemValue("body", QUrl::FullyDecoded),
        "AI tool (Claude Code, Cursor, another one):\n\nConnector or MCP server (name, package or link):\n\n"
        "Corvelle 1.2.0+build.7");
}

TEST(AgentMessageRowContentTest, RelativeTimes) {
    // Zone and calendar are fixed so that the midnights counted below don't move with the machine
    // the test runs on.
    const Calendar calendar{QCalendar(), Qt::Monday, QTimeZone::utc()};
    const QDateTime now(QDate(2025, 3, 20), QTime(10, 30), QTimeZone::utc());
    // Under a day the age counts in whole units, cut down: 3599 seconds are 59 minutes. From a day
    // on, midnights count: 25 hours before 10:30 on March 20 is March 19, "Yesterday", and 2 days
    // 11 hours before is 23:30 on March 17, three midnights back though only 59 hours. 23 hours 59
    // minutes also crosses midnight but still reads in hours. From seven days on the date is
    // shown.
    const struct {
        QDateTime date;
        const char* text;
    } cases[] = {
        {now.addSecs(-59), "Just now"},
        {now.addSecs(-60), "1 min ago"},
        {now.addSecs(-3599), "59 min ago"},
        {now.addSecs(-3600), "1 hr ago"},
        {now.addSecs(-(23 * 3600 + 59 * 60)), "23 hr ago"},
        {now.addSecs(-25 * 3600), "Yesterday"},                // across one midnight
        {now.addSecs(-(2 * 86400 + 11 * 3600)), "3 days ago"}, // across three
        {now.addDays(-6), "6 days ago"},
        {now.addDays(-7), "Mar 13"},
        {now.addSecs(3600), "Just now"}, // in the future
        {QDateTime(), "Just now"},
    };
    // The locale is passed in as English, so "Mar 13" doesn't depend on the system's language.
    for (const auto& c : cases)
        EXPECT_EQ(AgentMessageRowContent::relativeTime(c.date, now, calendar, QLocale(QLocale::English)),
                  c.text)
            << c.date.toString(Qt::ISODate).toStdString();
}

TEST(AgentMessageRowContentTest, OutcomesGiveBadgeToneAndReason) {
    // This is a plain TEST without a fixture, so it installs the scripted platform itself and has
    // to reset it at the end.
    ScriptedPlatform platform;
    platform.install();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The record is 240 seconds old, which gives "4 min ago". Its two texts are equal and its
    // reason is an empty string, the two things the checks on isChanged and reason rely on.
    AgentMessageRecord record{QUuid::createUuid(),
                              now.addSecs(-240),
                              AgentTool::cursor,
                              "Slack",
                              "send_message",
                              "Hi",
                              "Hi",
                              AgentWire::Outcome::sentAsWritten,
                              QString()};
    AgentMessageRowContent content(record, now);
    EXPECT_EQ(content.source, QStringLiteral(u"Cursor \u00B7 Slack"));
    EXPECT_EQ(content.time, "4 min ago");
    EXPECT_EQ(content.badge, "Sent as written");
    EXPECT_EQ(content.tone, AgentsTone::caution);
    // An empty reason counts as none: a message sent as written still gets a sentence instead of a
    // blank line.
    EXPECT_EQ(content.reason, "No reason was recorded.");
    EXPECT_FALSE(content.isChanged);

    record.outcome = AgentWire::Outcome::polished;
    // The reason is set although the message was polished, to show that it is left out for this
    // outcome.
    record.reason = "kept";
    record.sent = "Hello";
    // The content is built from the record as it stands at that moment, so each change to the
    // record needs a new one.
    content = AgentMessageRowContent(record, now);
    EXPECT_EQ(content.badge, "Polished");
    EXPECT_EQ(content.badgeSymbol, "checkmark");
    EXPECT_EQ(content.tone, AgentsTone::positive);
    EXPECT_EQ(content.reason, std::nullopt);
    EXPECT_TRUE(content.isChanged);

    // The sent text is still "Hello", different from "Hi", yet the badge says "Already good":
    // badge and tone follow the recorded outcome and not a comparison of the texts.
    record.outcome = AgentWire::Outcome::unchanged;
    content = AgentMessageRowContent(record, now);
    EXPECT_EQ(content.badge, "Already good");
    EXPECT_EQ(content.tone, AgentsTone::neutral);
    // Every check above is an EXPECT, which carries on after a failure. An ASSERT would return
    // early and leave the scripted platform installed for the next test.
    Platform::reset();
}

TEST(AgentCardContentTest, ServerRowsFollowCoverageAndReports) {
    const auto state = AgentToolState::ready(
        true, {server("slack", ConnectorCatalog::slack(), ServerCoverage::polished),
               server("team-discord", ConnectorCatalog::discord(), ServerCoverage::polished),
               server("mail", ConnectorCatalog::gmail(), ServerCoverage::notPolished),
               server("gmail", ConnectorCatalog::gmail(), ServerCoverage::remoteUnsupported, true)});
    // Discord's latest listing had no send tool; Slack's had one.
    const AgentCardContent content(AgentTool::cursor, state, [](const QString& name) {
        // The lookup gets the configured server name, not the connector's. A report with an empty
        // tool list differs from no report: the first says the send tool is gone, the second says
        // nothing, as for both Gmail servers here.
        if (name == "team-discord")
            return std::optional(AgentWire::ToolsReport{AgentTool::cursor, "team-discord", "discord", {}});
        if (name == "slack")
            return std::optional(
                AgentWire::ToolsReport{AgentTool::cursor, "slack", "slack", {"send_message"}});
        return std::optional<AgentWire::ToolsReport>();
    });
    EXPECT_EQ(content.detail, "On: messages it sends pass through Corvelle first.");
    // std::get throws if the body holds another state, so a wrong state fails the test here.
    const auto& ready = std::get<AgentCardContent::Ready>(content.body);
    // An ASSERT, because the loop below indexes four rows without checking again.
    ASSERT_EQ(ready.rows.size(), 4);
    // The rows keep the order of the servers. Three share the text "Not polished", and tone and
    // note tell them apart: a server that isn't covered is neutral without a note, while a lost
    // send tool and a remote server are cautions with a reason. Discord shows the report
    // overruling a coverage of polished.
    const struct {
        const char* status;
        AgentsTone tone;
        std::optional<QString> note;
    } expected[] = {
        {"Polished", AgentsTone::positive, std::nullopt},
        {"Not polished", AgentsTone::caution,
         QString("Its tools changed, so messages it sends aren't polished.")},
        {"Not polished", AgentsTone::neutral, std::nullopt},
        {"Not polished", AgentsTone::caution,
         QString("Remote server: Corvelle can polish local servers only.")},
    };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ready.rows[k].status, expected[k].status) << k;
        EXPECT_EQ(ready.rows[k].tone, expected[k].tone) << k;
        EXPECT_EQ(ready.rows[k].note, expected[k].note) << k;
    }
    // The title is the connector's name, though the server is configured as "team-discord".
    EXPECT_EQ(ready.rows[1].title, "Discord");
    // With servers in the list there is nothing to explain in its place, so the note stays unset.
    EXPECT_EQ(ready.serversNote, std::nullopt);
    EXPECT_EQ(content.coverageNote, std::nullopt);
    // Cursor reaches local servers only: no hosted Slack or Gmail server in its list.
    ASSERT_FALSE(content.supported.isEmpty());
    EXPECT_EQ(content.supported.front().name, "Slack");
    EXPECT_FALSE(content.supported.front().servers.contains("Claude web app"));
}

TEST(AgentCardContentTest, NotesByToolAndState) {
    // The servers note depends on tool and switch. With an empty list, VS Code switched off is
    // told to turn it on, while the two tools switched on are only told to add a server. Claude
    // Code has an empty list too, but gets no such note; it has the coverage note instead.
    const struct {
        AgentTool tool;
        AgentToolState state;
        std::optional<QString> serversNote;
        bool coverage;
        const char* detail;
    } cases[] = {
        {AgentTool::claudeCode, AgentToolState::ready(false, {}), std::nullopt, true,
         "Off: messages it sends go out as written."},
        {AgentTool::vsCode, AgentToolState::ready(false, {}),
         QString(
             "No supported messaging server in its configuration yet. Turn this on and Corvelle polishes one "
             "as soon as it's added."),
         false, "Off: messages it sends go out as written."},
        {AgentTool::cursor, AgentToolState::ready(true, {}),
         QString(
             "No supported messaging server in its configuration yet. Corvelle polishes one as soon as it's "
             "added."),
         false, "On: messages it sends pass through Corvelle first."},
        {AgentTool::claudeDesktop, AgentToolState::ready(true, {}),
         QString(
             "No supported messaging server in its configuration yet. Corvelle polishes one as soon as it's "
             "added."),
         true, "On: messages it sends pass through Corvelle first."},
    };
    for (const auto& c : cases) {
        // An empty report lookup is enough, since none of these states lists a server to ask
        // about.
        const AgentCardContent content(c.tool, c.state, {});
        SCOPED_TRACE(std::string(displayName(c.tool)));
        EXPECT_EQ(std::get<AgentCardContent::Ready>(content.body).serversNote, c.serversNote);
        // Only the presence of the coverage note is compared, so its wording can change without
        // touching this table.
        EXPECT_EQ(content.coverageNote.has_value(), c.coverage);
        EXPECT_EQ(content.detail, c.detail);
    }
    const AgentCardContent missing(AgentTool::cursor, AgentToolState::notInstalled(), {});
    EXPECT_EQ(missing.detail, "Not found on this computer");
    EXPECT_FALSE(missing.isInstalled());
    // The supported connectors are listed even for a tool that isn't installed.
    EXPECT_FALSE(missing.supported.isEmpty());
    const AgentCardContent unreadable(AgentTool::vsCode,
                                      AgentToolState::unreadable("/h/mcp.json", "Bad JSON."), {});
    // Compares the whole variant, so the state, the path and the reason must all arrive unchanged.
    EXPECT_EQ(unreadable.body,
              AgentCardContent::Body(AgentCardContent::Unreadable{"/h/mcp.json", "Bad JSON."}));
    EXPECT_EQ(unreadable.detail, "Corvelle can't read its configuration, so it leaves the file untouched.");
}

// Gives each test its own platform, settings and scripted control. The model gets the same control
// the test holds, so a test can script a failure or a new state behind the model's back and then
// see how it reacts.
class AgentsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApp();
        platform.install();
    }
    void TearDown() override { Platform::reset(); }

    // Must stay above settings: members are built in the order they are declared and destroyed in
    // reverse, and settings is built from this platform's defaults.
    ScriptedPlatform platform;
    AppSettings settings{platform.defaults()};
    // Claude Desktop is left out on purpose and reads as not installed. VS Code is ready with an
    // empty server list, the case where a switch has no server to change.
    std::shared_ptr<ScriptedAgentToolControl> control =
        std::make_shared<ScriptedAgentToolControl>(std::map<AgentTool, AgentToolState>{
            {AgentTool::claudeCode, AgentToolState::ready(false, {server("slack", ConnectorCatalog::slack(),
                                                                         ServerCoverage::notPolished)})},
            {AgentTool::cursor, AgentToolState::ready(false, {server("slack", ConnectorCatalog::slack(),
                                                                     ServerCoverage::notPolished)})},
            {AgentTool::vsCode, AgentToolState::ready(false, {})},
        });
};

TEST_F(AgentsModelTest, SwitchesRecordErrorsAndRestarts) {
    AgentsSectionModel model(control, &settings);
    EXPECT_EQ(model.state(AgentTool::claudeDesktop), AgentToolState::notInstalled());

    // Cursor's server changes coverage: it must be restarted; Claude Code never is.
    model.setOn(true, AgentTool::cursor);
    model.setOn(true, AgentTool::claudeCode);
    // Both tools had a Slack server whose coverage changed, so the set holding Cursor alone shows
    // that the exemption is Claude Code's own.
    EXPECT_EQ(model.needsRestart(), std::set<AgentTool>{AgentTool::cursor});
    EXPECT_TRUE(model.errors().empty());
    // No server list changed for VS Code.
    model.setOn(true, AgentTool::vsCode);
    EXPECT_EQ(model.needsRestart(), std::set<AgentTool>{AgentTool::cursor});

    // A switch that throws keeps the state and says why; one that changes nothing says so.
    control->failure = std::make_exception_ptr(
        fs::filesystem_error("write", "/f", std::make_error_code(std::errc::read_only_file_system)));
    // The exception must not escape from setOn: the model keeps its text under the tool's name.
    model.setOn(false, AgentTool::cursor);
    EXPECT_EQ(model.errors().at(AgentTool::cursor),
              "Corvelle couldn't change Cursor's configuration: Read-only file system (/f).");
    // Still on from the first switch above, because the refused one left the state alone.
    EXPECT_EQ(std::get<AgentToolState::Ready>(model.state(AgentTool::cursor).value).isOn, true);
    // The failure has to be removed before the next step, or the switch would throw again and
    // never get as far as changing nothing.
    control->failure = nullptr;
    control->applies = false;
    model.setOn(false, AgentTool::cursor);
    EXPECT_EQ(model.errors().at(AgentTool::cursor),
              "Cursor's configuration didn't change, so polishing is still on.");
    // A working switch clears the tool's error; a tool not installed before and after gets none.
    control->applies = true;
    model.setOn(false, AgentTool::cursor);
    model.setOn(true, AgentTool::claudeDesktop);
    EXPECT_TRUE(model.errors().empty());
    // Cursor is back where it began but still listed: switching off changed its configuration as
    // well, and clearing an error doesn't clear the restart.
    EXPECT_EQ(model.needsRestart(), std::set<AgentTool>{AgentTool::cursor});
    // Three switches on, three tries to switch Cursor off and one for Claude Desktop make seven.
    // The calls that threw, changed nothing or met a tool that isn't installed are counted too.
    EXPECT_EQ(control->calls.size(), 7u);
}

TEST_F(AgentsModelTest, ReloadsOnceTheSettingsHaveChanged) {
    AgentsSectionModel model(control, &settings);
    int changes = 0;
    QObject::connect(&model, &AgentsSectionModel::changed, [&] { ++changes; });
    // The state is changed in the control without telling the model, so only a reload can bring it
    // to light in the last check.
    control->states[AgentTool::claudeDesktop] = AgentToolState::ready(true, {});
    settings.setAgentReviewMode(AgentReviewMode::ask);
    settings.setIsEnabled(false);
    EXPECT_EQ(changes, 0); // not inside the notification
    // The reload comes on a later turn of the event loop, so the test has to let the loop run.
    EXPECT_TRUE(testing::waitUntil([&] { return changes > 0; }));
    // Gives a second reload, if one were queued, the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1); // two changes of one turn, one reload
    EXPECT_EQ(model.state(AgentTool::claudeDesktop), AgentToolState::ready(true, {}));
}

} // namespace
} // namespace corvelle
