/*
 * Ties each review mode to its text in one table, which is handed to the macro that supplies the
 * conversion functions.
 */
#include "CorvelleShared/AgentReview/AgentReviewMode.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<AgentReviewMode, 2> rawValues{
    {{{AgentReviewMode::automatic, "automatic"}, {AgentReviewMode::ask, "ask"}}}};
} // namespace

CORVELLE_RAW_VALUE_FUNCTIONS(AgentReviewMode, rawValues, agentReviewModeFromRawValue, "agent review mode")

} // namespace corvelle
