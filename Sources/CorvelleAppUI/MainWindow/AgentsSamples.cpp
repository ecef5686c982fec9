/*
 * Builds fixed sample data: two maps of tool states and a log of four messages. Each map is made
 * on its first call and the same object is handed out from then on, while every call of the log
 * function makes a new log owned by the caller. The log's records pass through one helper, and
 * their dates are counted back from the time the caller gives, so ages told against that time come
 * out the same on any day.
 */
#include "CorvelleAppUI/MainWindow/AgentsSamples.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

namespace corvelle::AgentsSamples {

namespace {

// Each call draws a random id, so the same sample has another id in every log. Code that wants to
// name a message, for instance to show it open, must take the id from the log it was given.
AgentMessageRecord message(const QDateTime& date, AgentTool agent, const QString& connector,
                           const QString& tool, const QString& original, const QString& sent,
                           AgentWire::Outcome outcome, std::optional<QString> reason) {
    return AgentMessageRecord{QUuid::createUuid(), date, agent, connector, tool, original, sent, outcome,
                              std::move(reason)};
}

} // namespace

const ToolStates& tools() {
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // static objects are destroyed at exit.
    static const auto* states = new ToolStates{
        {AgentTool::claudeCode, AgentToolState::ready(true, {{"slack", ConnectorCatalog::slack(),
                                                              ServerCoverage::polished, false}})},
        {AgentTool::cursor,
         AgentToolState::ready(
             true, {{"gmail", ConnectorCatalog::gmail(), ServerCoverage::remoteUnsupported, true},
                    {"slack", ConnectorCatalog::slack(), ServerCoverage::polished, false},
                    {"team-discord", ConnectorCatalog::discord(), ServerCoverage::polished, false}})},
        {AgentTool::claudeDesktop,
         AgentToolState::unreadable("/home/sample/.config/Claude/claude_desktop_config.json",
                                    "The file isn't valid JSON (line 14).")},
        {AgentTool::vsCode, AgentToolState::ready(false, {})},
    };
    return *states;
}

const ToolStates& notFound() {
    // One entry only: a lookup of another tool finds nothing, which the reader of the map has to
    // take as not installed.
    static const auto* states = new ToolStates{{AgentTool::claudeCode, AgentToolState::ready(false, {})}};
    return *states;
}

std::unique_ptr<AgentMessageLog> log(const QDateTime& now) {
    // Without a value here the log has no place on disk to load from or write to.
    auto log = std::make_unique<AgentMessageLog>(std::nullopt);
    const QString slack = QStringLiteral("Slack");
    // Entered from the oldest to the newest, the reverse of the order in which the finished log is
    // described. Equal texts with a reason stand for a message that was left alone.
    log->record(message(
        now.addSecs(-172'800), AgentTool::cursor, QStringLiteral("Gmail"), QStringLiteral("send_message"),
        QStringLiteral("Hi Ines,\n\nPlease find attached the report."),
        QStringLiteral("Hi Ines,\n\nPlease find attached the report."), AgentWire::Outcome::sentAsWritten,
        QStringLiteral("The message has a formatted version (HTML or Slack blocks), which "
                       "Corvelle doesn't edit.")));
    // Equal texts again but without a reason, which sets this outcome apart from the one above.
    log->record(message(
        now.addSecs(-10'800), AgentTool::claudeCode, slack, QStringLiteral("slack_send_message"),
        QStringLiteral("Deploy is done, all checks passed."),
        QStringLiteral("Deploy is done, all checks passed."), AgentWire::Outcome::unchanged, std::nullopt));
    log->record(message(
        now.addSecs(-1'560), AgentTool::claudeDesktop, slack, QStringLiteral("slack_post_message"),
        QStringLiteral("Hey <@U024BE7LH>, can you look at the PR?"),
        QStringLiteral("Hey <@U024BE7LH>, can you look at the PR?"), AgentWire::Outcome::sentAsWritten,
        QStringLiteral("The rewrite lost a link, mention or code block.")));
    // The only sample whose two texts differ, so it is the one that shows changes marked against
    // the original.
    log->record(message(
        now.addSecs(-240), AgentTool::claudeCode, slack, QStringLiteral("slack_send_message"),
        QStringLiteral(
            "Hi team! I just wanted to give you a quick heads-up that I've gone ahead and pushed the fix "
            "for the login bug. It's worth noting that it should resolve the issue. Let me know if you "
            "have any questions!"),
        QStringLiteral("Hi team, I pushed the fix for the login bug. Let me know if you still see it."),
        AgentWire::Outcome::polished, std::nullopt));
    return log;
}

} // namespace corvelle::AgentsSamples
