#include "CorvelleAppUI/Support/LiveAgentToolControl.h"

#include "CorvelleShared/Settings/AppSettings.h"

namespace corvelle {

LiveAgentToolControl::LiveAgentToolControl(AgentPaths paths, AppSettings& settings)
    : configurator_{std::move(paths)}, settings_(settings) {}

AgentToolState LiveAgentToolControl::state(AgentTool tool) const {
    AgentToolState state = configurator_.state(tool);
    if (auto* ready = std::get_if<AgentToolState::Ready>(&state.value))
        ready->isOn = settings_.isPolishing(tool);
    return state;
}

void LiveAgentToolControl::setOn(bool on, AgentTool tool) {
    if (on)
        configurator_.turnOn(tool); // the newly covered servers are the coordinator's to announce
    else
        configurator_.turnOff(tool);
    settings_.setPolishing(tool, on);
    // Remembered, so the agent coordinator never turns a tool back on that the user turned off.
    settings_.setTurnedOff(tool, !on);
}

} // namespace corvelle
