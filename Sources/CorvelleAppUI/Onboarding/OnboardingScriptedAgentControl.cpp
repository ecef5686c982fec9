/*
 * Keeps agent tool states and scripted failure messages in two maps in memory and answers from
 * them. A switch looks at the failures first and only then at the states, so a scripted failure
 * leaves the states as they were.
 */
#include "CorvelleAppUI/Onboarding/OnboardingScriptedAgentControl.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

namespace corvelle {

std::shared_ptr<OnboardingScriptedAgentControl> OnboardingScriptedAgentControl::sample() {
    return std::make_shared<OnboardingScriptedAgentControl>(std::map<AgentTool, AgentToolState>{
        {AgentTool::claudeCode, AgentToolState::ready(false, {{"slack", ConnectorCatalog::slack(),
                                                               ServerCoverage::notPolished, false}})},
        {AgentTool::cursor,
         AgentToolState::ready(false,
                               {{"slack", ConnectorCatalog::slack(), ServerCoverage::notPolished, false},
                                {"gmail", ConnectorCatalog::gmail(), ServerCoverage::notPolished, false}})},
        {AgentTool::vsCode, AgentToolState::ready(false, {})},
    });
}

AgentToolState OnboardingScriptedAgentControl::state(AgentTool tool) const {
    const auto found = states.find(tool);
    return found == states.end() ? AgentToolState::notInstalled() : found->second;
}

void OnboardingScriptedAgentControl::setOn(bool on, AgentTool tool) {
    // A tool listed here throws even when it has no state, since this check comes before that
    // lookup.
    if (const auto failure = failures.find(tool); failure != failures.end())
        throw Failure(failure->second);
    const auto found = states.find(tool);
    if (found == states.end())
        return;
    // The pointer reaches into the map's own entry, so the next state() call returns the new
    // value. A state without a switch, such as not installed, is passed over.
    if (auto* ready = std::get_if<AgentToolState::Ready>(&found->second.value))
        ready->isOn = on;
}

} // namespace corvelle
