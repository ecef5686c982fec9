/*
 * Reports and edits the JSON file in which a tool lists its MCP servers. state() sorts the entries
 * into wrapped, local and remote ones and looks up their connectors. turnOn() and turnOff() share
 * one path: read the file, let MCPServersDocument compute the new root, and write it only if
 * something changed. A missing file counts as having no servers, so state() reports ready and off,
 * and the other two do nothing.
 */
#include "CorvelleAgents/Config/AgentToolAdapters.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

#include <system_error>

namespace corvelle {

bool isExistingFolder(const std::filesystem::path& path) {
    // With the error code, a failed lookup gives false instead of an exception. The state()
    // methods call this outside their try blocks and must not throw.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

ServersFileAdapter::ServersFileAdapter(AgentTool tool, std::filesystem::path installFolder,
                                       JSONConfigFile file, MCPServersDocument document, AgentPaths paths)
    : tool(tool), installFolder(std::move(installFolder)), file(std::move(file)),
      document(std::move(document)), paths(std::move(paths)) {}

AgentToolState ServersFileAdapter::state() const {
    if (!isExistingFolder(installFolder))
        return AgentToolState::notInstalled();
    try {
        const auto root = file.read();
        if (!root)
            return AgentToolState::ready(false, {});
        std::vector<ConfiguredServer> servers;
        bool isOn = false;
        for (const auto& [name, launch] : document.launches(*root)) {
            // A wrapped entry without an id, or with one the catalog doesn't have, is left out of
            // the list and doesn't make the tool count as on.
            if (const auto* proxied = std::get_if<ServerLaunch::Proxied>(&launch.value)) {
                if (!proxied->entry.connectorID)
                    continue;
                if (auto connector = ConnectorCatalog::connectorWithID(*proxied->entry.connectorID)) {
                    servers.push_back({name, *connector, ServerCoverage::polished, false});
                    isOn = true;
                }
            } else if (const auto* local = std::get_if<ServerLaunch::Local>(&launch.value)) {
                if (auto connector = ConnectorCatalog::connector(local->command, local->arguments))
                    servers.push_back({name, *connector, ServerCoverage::notPolished, false});
            } else if (const auto* remote = std::get_if<ServerLaunch::Remote>(&launch.value)) {
                if (auto connector = ConnectorCatalog::connectorWithURL(remote->url))
                    servers.push_back({name, *connector, ServerCoverage::remoteUnsupported, true});
            }
        }
        return AgentToolState::ready(isOn, std::move(servers));
    } catch (const AgentConfigError& error) {
        // This error names its own file; the two kinds below bring only a reason, so file.path is
        // added to them.
        return AgentToolState::unreadable(error.file(), error.reason());
    } catch (const ConfigProblem& problem) {
        return AgentToolState::unreadable(file.path, problem.reason());
    } catch (const std::exception& error) {
        return AgentToolState::unreadable(file.path, error.what());
    }
}

std::vector<std::string> ServersFileAdapter::turnOn() const {
    const auto root = file.read();
    if (!root)
        return {};
    MCPServersDocument::Wrapping wrapping;
    try {
        wrapping = document.wrappingServers(*root, tool, paths.shim());
    } catch (const ConfigProblem& problem) {
        // ConfigProblem knows no path, so it is turned into the error type that callers expect,
        // with the file named.
        throw AgentConfigError::unreadable(file.path, problem.reason());
    }
    if (wrapping.changed)
        file.write(*wrapping.changed, backup());
    return wrapping.wrapped;
}

void ServersFileAdapter::turnOff() const {
    const auto root = file.read();
    if (!root)
        return;
    MCPServersDocument::Unwrapping unwrapping;
    try {
        unwrapping = document.unwrappingServers(*root);
    } catch (const ConfigProblem& problem) {
        throw AgentConfigError::unreadable(file.path, problem.reason());
    }
    // The unwrapped names decide, as `root` is there either way. With no names the file isn't
    // written.
    if (!unwrapping.unwrapped.empty())
        file.write(unwrapping.root, backup());
}

} // namespace corvelle
