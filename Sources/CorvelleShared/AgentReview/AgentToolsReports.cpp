/*
 * Keeps the newest tools report for each pairing of agent tool and server in a map under one
 * composed string. Recording publishes a changed copy of the map, and lookups compose the same
 * string through key().
 */
#include "CorvelleShared/AgentReview/AgentToolsReports.h"

#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

namespace corvelle {

AgentToolsReports& AgentToolsReports::shared() {
    return SharedInstance<AgentToolsReports>::get(
        [] { return std::unique_ptr<AgentToolsReports>(new AgentToolsReports()); });
}

void AgentToolsReports::setSharedForTesting(std::unique_ptr<AgentToolsReports> instance) {
    SharedInstance<AgentToolsReports>::replace(std::move(instance));
}

QString AgentToolsReports::key(AgentTool agent, const QString& server) {
    return QString::fromStdString(std::string(rawValue(agent))) + "/" + server;
}

void AgentToolsReports::record(const AgentWire::ToolsReport& report) {
    // The map is edited as a copy because publish() announces the new value while reports_ must
    // still answer the old one.
    auto reports = reports_;
    reports.insert_or_assign(key(report.agent, QString::fromStdString(report.server)), report);
    publish(this, reports_, reports, &AgentToolsReports::reportsChanged);
}

std::optional<AgentWire::ToolsReport> AgentToolsReports::report(AgentTool agent,
                                                                const QString& server) const {
    const auto found = reports_.find(key(agent, server));
    if (found == reports_.end())
        return std::nullopt;
    return found->second;
}

} // namespace corvelle
