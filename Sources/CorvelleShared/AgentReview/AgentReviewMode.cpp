#include "CorvelleShared/AgentReview/AgentReviewMode.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<AgentReviewMode, 2> rawValues{
    {{{AgentReviewMode::automatic, "automatic"}, {AgentReviewMode::ask, "ask"}}}};
} // namespace

std::string_view rawValue(AgentReviewMode mode) {
    return rawValues.raw(mode);
}

std::optional<AgentReviewMode> agentReviewModeFromRawValue(std::string_view raw) {
    return rawValues.parse(raw);
}

void to_json(nlohmann::json& json, AgentReviewMode mode) {
    rawValues.encode(json, mode);
}

void from_json(const nlohmann::json& json, AgentReviewMode& mode) {
    rawValues.decode(json, mode, "agent review mode");
}

} // namespace corvelle
