/*
 * Picks the adapter that reads and edits an AI tool's configuration. Claude Code has an adapter of
 * its own; the others share ServersFileAdapter and differ only in the folder that shows the tool
 * is installed, the settings file and the key that holds the servers.
 */
#include "CorvelleAgents/Config/AgentConfigurator.h"

#include "CorvelleAgents/Config/ClaudeCodeConfig.h"

namespace corvelle {

std::unique_ptr<AgentToolAdapter> AgentConfigurator::adapter(AgentTool tool) const {
    // Where the Linux builds of the desktop tools keep their settings.
    const auto config = paths.configFolder();
    switch (tool) {
    case AgentTool::claudeCode:
        return std::make_unique<ClaudeCodeAdapter>(paths);
    case AgentTool::cursor:
        return std::make_unique<ServersFileAdapter>(tool, paths.home / ".cursor",
                                                    JSONConfigFile{paths.home / ".cursor/mcp.json"},
                                                    MCPServersDocument{"mcpServers"}, paths);
    case AgentTool::claudeDesktop:
        return std::make_unique<ServersFileAdapter>(
            tool, config / "Claude", JSONConfigFile{config / "Claude/claude_desktop_config.json"},
            MCPServersDocument{"mcpServers"}, paths);
    case AgentTool::vsCode:
        break;
    }
    // Stands after the switch so that every path returns an adapter. The key here is "servers",
    // not "mcpServers" as for the other two files.
    return std::make_unique<ServersFileAdapter>(AgentTool::vsCode, config / "Code",
                                                JSONConfigFile{config / "Code/User/mcp.json"},
                                                MCPServersDocument{"servers"}, paths);
}

} // namespace corvelle
