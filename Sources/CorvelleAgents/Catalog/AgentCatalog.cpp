/*
 * Filters the connector catalog down to what one agent tool can use, applying reaches to each
 * server and keeping catalog order.
 */
#include "CorvelleAgents/Catalog/AgentCatalog.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

namespace corvelle::AgentCatalog {

bool reaches(AgentTool tool, const ConnectorServer& server) {
    return tool == AgentTool::claudeCode || !server.isHosted();
}

std::vector<Entry> entries(AgentTool tool) {
    std::vector<Entry> result;
    for (const auto& connector : ConnectorCatalog::all()) {
        Entry entry{connector, {}};
        for (const auto& server : connector.servers)
            if (reaches(tool, server))
                entry.servers.push_back(server);
        // A connector with only hosted servers gives no entry for Cursor, but one for Claude Code.
        if (!entry.servers.empty())
            result.push_back(std::move(entry));
    }
    return result;
}

} // namespace corvelle::AgentCatalog
