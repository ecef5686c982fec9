#pragma once

#include "CorvelleAppUI/Support/AgentToolControlling.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvelle {

// An agent tool switch over states held in memory, for the onboarding snapshot scenes: switching
// a ready tool changes only its on value; a tool with a scripted failure throws that message and
// changes nothing. Main thread only.
class OnboardingScriptedAgentControl final : public AgentToolControlling {
public:
    // The scripted failure: its description is the scripted message.
    class Failure : public std::runtime_error {
    public:
        explicit Failure(std::optional<QString> errorDescription)
            : std::runtime_error(errorDescription.value_or(QString()).toStdString()),
              errorDescription(std::move(errorDescription)) {}
        std::optional<QString> errorDescription;
    };

    explicit OnboardingScriptedAgentControl(std::map<AgentTool, AgentToolState> states = {},
                                            std::map<AgentTool, QString> failures = {})
        : states(std::move(states)), failures(std::move(failures)) {}

    // A new control on every call: Claude Code (a local Slack server), Cursor (local Slack and
    // Gmail servers) and VS Code (none) ready and off; Claude Desktop not installed; no failures.
    static std::shared_ptr<OnboardingScriptedAgentControl> sample();

    // A tool without an entry is not installed.
    AgentToolState state(AgentTool tool) const override;
    void setOn(bool on, AgentTool tool) override;

    std::map<AgentTool, AgentToolState> states;
    std::map<AgentTool, QString> failures;
};

} // namespace corvelle
