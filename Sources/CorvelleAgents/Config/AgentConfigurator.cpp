#include "CorvelleAgents/Config/AgentConfigurator.h"

#include "CorvelleAgents/Config/ClaudeCodeConfig.h"

namespace corvelle {

std::unique_ptr<AgentToolAdapter> AgentConfigurator::adapter(AgentTool tool) const {
    const auto support = paths.home / "Library/Application Support";
    switch (tool) {
    case AgentTool::claudeCode:
        return std::make_unique<ClaudeCodeAdapter>(paths);
    case AgentTool::cursor:
        return std::make_unique<ServersFileAdapter>(tool, paths.home / ".cursor",
                                                    JSONConfigFile{paths.home / ".cursor/mcp.json"},
                                                    MCPServersDocument{"mcpServers"}, paths);
    case AgentTool::claudeDesktop:
        return std::make_unique<ServersFileAdapter>(
            tool, support / "Claude", JSONConfigFile{support / "Claude/claude_desktop_config.json"},
            MCPServersDocument{"mcpServers"}, paths);
    case AgentTool::vsCode:
        break;
    }
    return std::make_unique<ServersFileAdapter>(AgentTool::vsCode, support / "Code/User",
                                                JSONConfigFile{support / "Code/User/mcp.json"},
                                                MCPServersDocument{"servers"}, paths);
}

} // namespace corvelle
