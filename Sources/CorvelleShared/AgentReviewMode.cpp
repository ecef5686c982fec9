/*
 * Converts the review mode to and from its raw string, and through that string to and from JSON.
 */
#include "CorvelleShared/AgentReviewMode.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace corvelle {

std::string_view rawValue(AgentReviewMode mode) {
    return mode == AgentReviewMode::ask ? "ask" : "automatic";
}

std::optional<AgentReviewMode> agentReviewModeFromRawValue(std::string_view raw) {
    for (auto mode : allAgentReviewModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

void to_json(nlohmann::json& json, AgentReviewMode mode) {
    json = std::string(rawValue(mode));
}

void from_json(const nlohmann::json& json, AgentReviewMode& mode) {
    // get_ptr gives null for JSON that is not a string, so a number fails with the same exception
    // as an unknown word, and mode keeps its value.
    const auto* raw = json.get_ptr<const std::string*>();
    auto parsed = raw ? agentReviewModeFromRawValue(*raw) : std::nullopt;
    if (!parsed)
        throw std::invalid_argument("not an agent review mode: " + json.dump());
    mode = *parsed;
}

} // namespace corvelle
