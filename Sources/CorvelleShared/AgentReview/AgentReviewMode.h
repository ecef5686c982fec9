#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace corvelle {

// Whether a polished agent message goes out at once or waits for the user's choice.
enum class AgentReviewMode { automatic, ask };

inline constexpr std::array<AgentReviewMode, 2> allAgentReviewModes{AgentReviewMode::automatic,
                                                                    AgentReviewMode::ask};

std::string_view rawValue(AgentReviewMode mode);
// Exactly "automatic" or "ask", letter case included.
std::optional<AgentReviewMode> agentReviewModeFromRawValue(std::string_view raw);

// JSON form is the raw value; decoding any other value throws std::invalid_argument.
void to_json(nlohmann::json& json, AgentReviewMode mode);
void from_json(const nlohmann::json& json, AgentReviewMode& mode);

} // namespace corvelle
