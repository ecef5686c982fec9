/*
 * Answers and switches tool states from a map in memory, logging each request before deciding
 * whether it throws, does nothing or edits the entry in place.
 */
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"

namespace corvelle {

AgentToolState ScriptedAgentToolControl::state(AgentTool tool) const {
    const auto found = states.find(tool);
    return found == states.end() ? AgentToolState::notInstalled() : found->second;
}

void ScriptedAgentToolControl::setOn(bool on, AgentTool tool) {
    // Recorded ahead of the throw and the early returns, so failed and ignored switches are logged
    // too.
    calls.push_back({tool, on});
    if (failure)
        std::rethrow_exception(failure);
    if (!applies)
        return;
    const auto found = states.find(tool);
    if (found == states.end())
        return;
    auto* ready = std::get_if<AgentToolState::Ready>(&found->second.value);
    if (!ready)
        return; // not installed or unreadable: left as it is, without an error
    ready->isOn = on;
    // Servers marked remoteUnsupported keep that coverage whichever way the tool is switched.
    for (ConfiguredServer& server : ready->servers)
        if (server.coverage != ServerCoverage::remoteUnsupported)
            server.coverage = on ? ServerCoverage::polished : ServerCoverage::notPolished;
}

} // namespace corvelle
