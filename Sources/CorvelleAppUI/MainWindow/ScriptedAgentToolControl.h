#pragma once

#include "CorvelleAppUI/Support/AgentToolControlling.h"

#include <exception>
#include <map>
#include <vector>

namespace corvelle {

// An agent tool switch over states held in memory, for pages drawn without the user's files (the
// snapshot renderer's AI Agents scenes): switching a ready tool changes its on value and the
// coverage of its servers; a failure the caller sets is thrown by every switch. Main thread only.
class ScriptedAgentToolControl final : public AgentToolControlling {
public:
    struct Call {
        AgentTool tool;
        bool on;
        bool operator==(const Call&) const = default;
    };

    explicit ScriptedAgentToolControl(std::map<AgentTool, AgentToolState> states)
        : states(std::move(states)) {}

    // A tool without an entry is not installed.
    AgentToolState state(AgentTool tool) const override;
    void setOn(bool on, AgentTool tool) override;

    std::map<AgentTool, AgentToolState> states;
    // When set, every switch throws it and changes nothing.
    std::exception_ptr failure;
    // False: a switch returns without changing anything.
    bool applies = true;
    // Every switch asked for, in order, those that threw or changed nothing included.
    std::vector<Call> calls;
};

} // namespace corvelle
