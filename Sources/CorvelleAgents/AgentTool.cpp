#include "CorvelleAgents/AgentTool.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<AgentTool, 4> rawValues{{{
    {AgentTool::claudeCode, "claude-code"},
    {AgentTool::cursor, "cursor"},
    {AgentTool::claudeDesktop, "claude-desktop"},
    {AgentTool::vsCode, "vscode"},
}}};
constexpr RawValueTable<AgentTool, 4> displayNames{{{
    {AgentTool::claudeCode, "Claude Code"},
    {AgentTool::cursor, "Cursor"},
    {AgentTool::claudeDesktop, "Claude Desktop"},
    {AgentTool::vsCode, "VS Code"},
}}};
} // namespace

std::string_view rawValue(AgentTool tool) {
    return rawValues.raw(tool);
}

std::string_view displayName(AgentTool tool) {
    return displayNames.raw(tool);
}

std::optional<AgentTool> agentToolFromRawValue(std::string_view raw) {
    return rawValues.parse(raw);
}

void to_json(nlohmann::json& json, AgentTool tool) {
    rawValues.encode(json, tool);
}

void from_json(const nlohmann::json& json, AgentTool& tool) {
    rawValues.decode(json, tool, "agent tool");
}

} // namespace corvelle
