/*
 * Turns a tool's state and the latest tools reports into the finished strings and tones a card
 * shows. The constructor tries the state's alternatives in order, unreadable, then ready, and
 * treats what is left as not installed; the supported connectors are filled in before that choice,
 * so all three outcomes carry them. For a ready tool each configured server goes through row(),
 * which consults the report lookup only when the server's coverage is polished.
 */
#include "CorvelleAppUI/MainWindow/AgentCardContent.h"

#include "CorvelleAgents/Catalog/AgentCatalog.h"
#include "CorvelleAppUI/MainWindow/AgentsCopy.h"

namespace corvelle {

namespace {

AgentsServerRow row(const ConfiguredServer& server, const AgentCardContent::ReportLookup& report) {
    AgentsServerRow made;
    made.name = QString::fromStdString(server.name);
    made.title = QString::fromStdString(server.connector.name);
    switch (server.coverage) {
    case ServerCoverage::polished: {
        // An empty lookup function is allowed and counts as no report. Without a report the server
        // keeps its Polished badge; it drops to caution only when a report did arrive and lists no
        // send tools.
        const auto latest = report ? report(made.name) : std::nullopt;
        if (latest && latest->sendTools.empty()) {
            made.status = QStringLiteral("Not polished");
            made.tone = AgentsTone::caution;
            made.note = QStringLiteral("Its tools changed, so messages it sends aren't polished.");
        } else {
            made.status = QStringLiteral("Polished");
            made.tone = AgentsTone::positive;
        }
        break;
    }
    case ServerCoverage::notPolished:
        made.status = QStringLiteral("Not polished");
        made.tone = AgentsTone::neutral;
        break;
    case ServerCoverage::remoteUnsupported:
        made.status = QStringLiteral("Not polished");
        made.tone = AgentsTone::caution;
        made.note = QStringLiteral("Remote server: Corvelle can polish local servers only.");
        break;
    }
    return made;
}

// Asked for in the ready case alone, so a tool that is unreadable or not installed shows no
// coverage note.
std::optional<QString> coverageNoteFor(AgentTool tool) {
    switch (tool) {
    case AgentTool::claudeCode:
        return AgentsCopy::claudeCodeConnectors();
    case AgentTool::claudeDesktop:
        return AgentsCopy::claudeDesktopCoverage();
    case AgentTool::cursor:
    case AgentTool::vsCode:
        break;
    }
    return std::nullopt;
}

} // namespace

QList<AgentsSupportedConnector> AgentsSupportedConnector::all(AgentTool tool) {
    QList<AgentsSupportedConnector> connectors;
    // Each entry becomes one line: a connector with servers "a" and "b" gets the servers text "a,
    // b".
    for (const AgentCatalog::Entry& entry : AgentCatalog::entries(tool)) {
        QStringList servers;
        for (const ConnectorServer& server : entry.servers)
            servers.append(QString::fromStdString(server.name));
        connectors.append({QString::fromStdString(entry.connector.name), servers.join(QStringLiteral(", "))});
    }
    return connectors;
}

AgentCardContent::AgentCardContent(AgentTool tool, const AgentToolState& state, const ReportLookup& report)
    : tool(tool), supported(AgentsSupportedConnector::all(tool)) {
    if (const auto* unreadable = std::get_if<AgentToolState::Unreadable>(&state.value)) {
        detail = QStringLiteral("Corvelle can't read its configuration, so it leaves the file untouched.");
        body = Unreadable{QString::fromStdString(unreadable->file.string()),
                          QString::fromStdString(unreadable->reason)};
        return;
    }
    if (const auto* ready = std::get_if<AgentToolState::Ready>(&state.value)) {
        detail = ready->isOn ? QStringLiteral("On: messages it sends pass through Corvelle first.")
                             : QStringLiteral("Off: messages it sends go out as written.");
        Ready content;
        content.isOn = ready->isOn;
        for (const ConfiguredServer& server : ready->servers)
            content.rows.append(row(server, report));
        // Claude Code is left out because its coverage note, set below, already names connectors
        // that work with nothing to configure, so an empty list there doesn't mean that nothing is
        // covered.
        if (tool != AgentTool::claudeCode && content.rows.isEmpty()) {
            content.serversNote =
                ready->isOn
                    ? QStringLiteral("No supported messaging server in its configuration yet. Corvelle "
                                     "polishes one as soon as it's added.")
                    : QStringLiteral("No supported messaging server in its configuration yet. Turn this "
                                     "on and Corvelle polishes one as soon as it's added.");
        }
        body = std::move(content);
        coverageNote = coverageNoteFor(tool);
        return;
    }
    detail = QStringLiteral("Not found on this computer");
    body = NotInstalled{};
}

} // namespace corvelle
