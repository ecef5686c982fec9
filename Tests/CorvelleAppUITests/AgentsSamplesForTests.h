/*
 * Builds fixed data for one settings page: a map from each tool to its state, and a message log
 * dated from a clock value the caller passes. Both functions are inline, so several test sources
 * can include the header without duplicate definitions. They share no state: each call builds a
 * new result, and the caller owns the log. The servers take their connectors from the real
 * catalog, so the samples follow a change made there.
 */
#pragma once

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"

#include <QDateTime>
#include <QDir>
#include <map>
#include <memory>

namespace corvelle::testing {

// The AI Agents page's sample states and messages, as the settings snapshots show them: Claude
// Code and Cursor on (Cursor with a remote server), Claude Desktop unreadable, VS Code off
// without servers.
inline std::map<AgentTool, AgentToolState> sampleToolStates() {
    const auto server = [](const char* name, const Connector& connector, ServerCoverage coverage,
                           bool remote) {
        return ConfiguredServer{name, connector, coverage, remote};
    };
    // The map orders these by the enum's values, whatever the order here. A second entry with the
    // same key would not be an error: it would be dropped silently.
    return {
        {AgentTool::claudeCode, AgentToolState::ready(true, {server("slack", ConnectorCatalog::slack(),
                                                                    ServerCoverage::polished, false)})},
        {AgentTool::cursor,
         AgentToolState::ready(
             true, {server("gmail", ConnectorCatalog::gmail(), ServerCoverage::remoteUnsupported, true),
                    server("slack", ConnectorCatalog::slack(), ServerCoverage::polished, false),
                    server("team-discord", ConnectorCatalog::discord(), ServerCoverage::polished, false)})},
        {AgentTool::claudeDesktop,
         AgentToolState::unreadable(QDir::homePath().toStdString() +
                                        "/.config/Claude/claude_desktop_config.json",
                                    "The file isn't valid JSON (line 14).")},
        {AgentTool::vsCode, AgentToolState::ready(false, {})},
    };
}

// Four messages, newest first: polished (changed), sent as written with a reason, already good,
// and an older one sent as written.
inline std::unique_ptr<AgentMessageLog> sampleLog(const QDateTime& now) {
    auto log = std::make_unique<AgentMessageLog>(std::nullopt);
    const auto add = [&](qint64 secondsAgo, AgentTool agent, const char* connector, const char* tool,
                         const QString& original, const QString& sent, AgentWire::Outcome outcome,
                         std::optional<QString> reason) {
        // A positive age is subtracted, so 240 means four minutes before now. The new id keeps two
        // messages with equal texts apart.
        log->record({QUuid::createUuid(), now.addSecs(-secondsAgo), agent, connector, tool, original, sent,
                     outcome, reason});
    };
    // Recorded oldest first: two days, three hours, 26 minutes and four minutes before now. Where
    // both texts are equal, the outcome tells sent as written from unchanged, and only the former
    // carries a reason.
    add(172800, AgentTool::cursor, "Gmail", "send_message", "Hi Ines,\n\nPlease find attached the report.",
        "Hi Ines,\n\nPlease find attached the report.", AgentWire::Outcome::sentAsWritten,
        QString("The message has a formatted version (HTML or Slack blocks), which Corvelle doesn't edit."));
    add(10800, AgentTool::claudeCode, "Slack", "slack_send_message", "Deploy is done, all checks passed.",
        "Deploy is done, all checks passed.", AgentWire::Outcome::unchanged, std::nullopt);
    add(1560, AgentTool::claudeDesktop, "Slack", "slack_post_message",
        "Hey <@U024BE7LH>, can you look at the PR?", "Hey <@U024BE7LH>, can you look at the PR?",
        AgentWire::Outcome::sentAsWritten, QString("The rewrite lost a link, mention or code block."));
    // The one entry whose two texts differ. It needs no reason, and the adjacent literals join
    // into a single string.
    add(240, AgentTool::claudeCode, "Slack", "slack_send_message",
        "Hi team! I just wanted to give you a quick heads-up that I've gone ahead and pushed the fix for the "
        "login "
        "bug. It's worth noting that it should resolve the issue. Let me know if you have any questions!",
        "Hi team, I pushed the fix for the login bug. Let me know if you still see it.",
        AgentWire::Outcome::polished, std::nullopt);
    return log;
}

} // namespace corvelle::testing
