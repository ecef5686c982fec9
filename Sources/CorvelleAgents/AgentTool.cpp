/*
 * Keeps two fixed tables for the agent tools, one of raw values and one of display names, so a new
 * tool needs a row in both.
 */
#include "CorvelleAgents/AgentTool.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
// These texts are exchanged and stored, so changing one stops existing values from decoding.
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

CORVELLE_RAW_VALUE_FUNCTIONS(AgentTool, rawValues, agentToolFromRawValue, "agent tool")

std::string_view displayName(AgentTool tool) {
    return displayNames.raw(tool);
}

} // namespace corvelle
