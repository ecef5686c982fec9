#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"

namespace corvelle {

// The switch of message polishing per AI tool that the settings and onboarding views use; the
// snapshot renderer puts a scripted one in its place. Main thread only.
class AgentToolControlling {
public:
    virtual ~AgentToolControlling() = default;

    // The tool's state as the user should see it.
    virtual AgentToolState state(AgentTool tool) const = 0;
    // Turns polishing on or off for the tool; throws the configuration's errors (AgentConfigError,
    // std::filesystem::filesystem_error) and then changes nothing.
    virtual void setOn(bool on, AgentTool tool) = 0;
};

} // namespace corvelle
