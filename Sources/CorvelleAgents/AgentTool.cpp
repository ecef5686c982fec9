#include "CorvelleAgents/AgentTool.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace corvelle {

namespace {
struct Entry {
    AgentTool tool;
    std::string_view raw;
    std::string_view display;
};
constexpr std::array<Entry, 4> entries{{
    {AgentTool::claudeCode, "claude-code", "Claude Code"},
    {AgentTool::cursor, "cursor", "Cursor"},
    {AgentTool::claudeDesktop, "claude-desktop", "Claude Desktop"},
    {AgentTool::vsCode, "vscode", "VS Code"},
}};

const Entry& entry(AgentTool tool) {
    return entries[static_cast<size_t>(tool)];
}
} // namespace

std::string_view rawValue(AgentTool tool) {
    return entry(tool).raw;
}
std::string_view displayName(AgentTool tool) {
    return entry(tool).display;
}

std::optional<AgentTool> agentToolFromRawValue(std::string_view raw) {
    for (const auto& e : entries)
        if (e.raw == raw)
            return e.tool;
    return std::nullopt;
}

void to_json(nlohmann::json& json, AgentTool tool) {
    json = std::string(rawValue(tool));
}

void from_json(const nlohmann::json& json, AgentTool& tool) {
    const auto* raw = json.get_ptr<const std::string*>();
    auto parsed = raw ? agentToolFromRawValue(*raw) : std::nullopt;
    if (!parsed)
        throw std::invalid_argument("not an agent tool: " + json.dump());
    tool = *parsed;
}

} // namespace corvelle
