/*
 * Answers questions about a connector by asking its servers in their listed order, so a connector
 * without servers has no send tools and recognizes nothing.
 */
#include "CorvelleAgents/Catalog/Connector.h"

#include <algorithm>

namespace corvelle {

std::vector<SendTool> Connector::sendTools() const {
    std::vector<SendTool> tools;
    // Tools are joined server by server; one that two servers share appears twice.
    for (const auto& server : servers)
        tools.insert(tools.end(), server.sendTools.begin(), server.sendTools.end());
    return tools;
}

// The first match wins, so the order of servers, then of their tools, decides when several fit.
std::optional<SendTool> Connector::sendTool(std::string_view toolName, const FieldSet& fields) const {
    for (const auto& server : servers)
        for (const auto& tool : server.sendTools)
            if (tool.matches(toolName, fields))
                return tool;
    return std::nullopt;
}

bool Connector::recognizes(std::string_view command, const std::vector<std::string>& arguments) const {
    return std::any_of(servers.begin(), servers.end(),
                       [&](const ConnectorServer& server) { return server.recognizes(command, arguments); });
}

bool Connector::recognizes(std::string_view url) const {
    return std::any_of(servers.begin(), servers.end(),
                       [&](const ConnectorServer& server) { return server.recognizes(url); });
}

} // namespace corvelle
