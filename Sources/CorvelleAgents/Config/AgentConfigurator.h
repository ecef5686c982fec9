#pragma once

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"

#include <memory>
#include <string>
#include <vector>

namespace corvelle {

// The one way the rest of the system looks at and changes an AI tool's configuration.
struct AgentConfigurator {
    AgentPaths paths;

    // Never throws.
    AgentToolState state(AgentTool tool) const { return adapter(tool)->state(); }
    // The servers this call newly covered; empty when nothing changed (then nothing is
    // written). Throws AgentConfigError or std::filesystem::filesystem_error.
    std::vector<std::string> turnOn(AgentTool tool) const { return adapter(tool)->turnOn(); }
    void turnOff(AgentTool tool) const { adapter(tool)->turnOff(); }

    std::unique_ptr<AgentToolAdapter> adapter(AgentTool tool) const;
};

} // namespace corvelle
