#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/ServerLaunch.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvelle {

// The servers object under one top-level key of an AI tool's configuration, and the
// wrapping of its messaging servers behind the launcher.
struct MCPServersDocument {
    std::string key;

    struct Wrapping {
        std::optional<nlohmann::json> changed; // the whole new document; nothing when nothing changed
        std::vector<std::string> wrapped;      // servers wrapped by this call, ascending
    };
    struct Unwrapping {
        nlohmann::json root;
        std::vector<std::string> unwrapped;
    };

    // Every (name, launch), ascending by name. Throws ConfigProblem.
    std::vector<std::pair<std::string, ServerLaunch>> launches(const nlohmann::json& document) const;
    // Wraps each recognised local messaging server for `tool`; wrappings that name no known
    // connector are restored first. Throws ConfigProblem; `document` is never changed.
    Wrapping wrappingServers(const nlohmann::json& document, AgentTool tool,
                             const std::filesystem::path& shim) const;
    // Restores every wrapped entry, whatever tool or connector it names. Throws ConfigProblem.
    Unwrapping unwrappingServers(const nlohmann::json& document) const;

    // The servers object: empty when the key is absent. Throws ConfigProblem for another type.
    const nlohmann::json& servers(const nlohmann::json& document) const;

    // The launcher arguments that start `command` behind the proxy.
    static std::vector<std::string> wrappedArguments(AgentTool tool, const std::string& server,
                                                     const std::string& connectorID,
                                                     const std::string& command,
                                                     const std::vector<std::string>& arguments);
};

} // namespace corvelle
