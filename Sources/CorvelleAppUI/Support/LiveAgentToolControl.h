#pragma once

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Config/AgentConfigurator.h"
#include "CorvelleAppUI/Support/AgentToolControlling.h"

namespace corvelle {

class AppSettings;

// The switch over the tools' configuration files and the user's recorded choice: the state shows
// the choice (not whether a file shows wrapping), and a choice is recorded only once the file was
// edited. Keeps nothing of its own; every call reads the files and the settings anew.
class LiveAgentToolControl final : public AgentToolControlling {
public:
    // The views pass AgentPaths::current() and AppSettings::shared(); the settings outlive it.
    LiveAgentToolControl(AgentPaths paths, AppSettings& settings);

    AgentToolState state(AgentTool tool) const override;
    void setOn(bool on, AgentTool tool) override;

    const AgentConfigurator& configurator() const { return configurator_; }

private:
    AgentConfigurator configurator_;
    AppSettings& settings_;
};

} // namespace corvelle
