#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace corvelle {

// The AI agent tools whose outgoing messages can be polished. The raw value travels
// on the agent socket, in wrapped server command lines, in the hook command and in
// the settings.
enum class AgentTool { claudeCode, cursor, claudeDesktop, vsCode };

inline constexpr std::array<AgentTool, 4> allAgentTools{AgentTool::claudeCode, AgentTool::cursor,
                                                        AgentTool::claudeDesktop, AgentTool::vsCode};

std::string_view rawValue(AgentTool tool);
std::string_view displayName(AgentTool tool);
inline std::string_view id(AgentTool tool) {
    return rawValue(tool);
}

// Exactly the four raw values, letter case included.
std::optional<AgentTool> agentToolFromRawValue(std::string_view raw);

// JSON form is the raw value; decoding any other string throws std::invalid_argument.
void to_json(nlohmann::json& json, AgentTool tool);
void from_json(const nlohmann::json& json, AgentTool& tool);

} // namespace corvelle
