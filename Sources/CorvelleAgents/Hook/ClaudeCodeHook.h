#pragma once

#include "CorvelleAgents/Wire/AgentWire.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvelle::ClaudeCodeHook {

// A pre-tool-use event recognised as a send call of a catalog connector.
struct Call {
    AgentWire::PolishRequest request;
    // The argument that carries the message text.
    std::string textField;
    // The call's arguments as the event wrote them, without white space between tokens,
    // kept to build the answer.
    std::string toolInput;

    bool operator==(const Call&) const = default;
};

struct ServerAndTool {
    std::string server;
    std::string tool;

    bool operator==(const ServerAndTool&) const = default;
};

// "mcp__" + server + "__" + tool, split at the first "__" after the prefix; both parts
// non-empty.
std::optional<ServerAndTool> mcpServerAndTool(std::string_view name);

// The send call an event describes, matched against every connector of the catalog
// whatever server carries it; nothing for anything else, and for events that are not one
// JSON value or nest deeper than StrictJSON::maxDepth.
std::optional<Call> sendCall(std::string_view event);

// The answer that replaces the message text (without line feed), or nothing when there
// is no reply or its text is the call's own. Every other argument stays byte for byte.
std::optional<std::string> output(const Call& call, const std::optional<AgentWire::PolishReply>& reply);

} // namespace corvelle::ClaudeCodeHook
