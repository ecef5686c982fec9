#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Catalog/ConnectorServer.h"

#include <vector>

namespace corvelle {

// Which connector servers each agent tool can reach.
namespace AgentCatalog {

// A connector and those of its servers one agent tool reaches. Its identity is the connector's id.
struct Entry {
    Connector connector;
    std::vector<ConnectorServer> servers;

    bool operator==(const Entry&) const = default;
};

// Hosted servers run in the cloud behind Claude Code alone; local servers are reached by every tool.
bool reaches(AgentTool tool, const ConnectorServer& server);
// One entry per catalog connector with at least one reachable server, in catalog order.
std::vector<Entry> entries(AgentTool tool);

} // namespace AgentCatalog
} // namespace corvelle
