#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Wire/AgentWire.h"

#include <compare>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvelle {

// What the proxy knows of the MCP traffic of one wrapped server. Reads single JSON-RPC
// lines; a line of an unexpected shape is simply not recognised. Immutable, so copies
// move freely between threads.
struct ToolCallRewriter {
    // A JSON-RPC request id, keyed so that the string "7" and the number 7 never meet.
    struct RequestID {
        std::string key;

        // "s:" + a string, "n:" + a number's decimal text (7 and 7.0 both give "n:7");
        // nothing for any other value or a missing one (null pointer).
        static std::optional<RequestID> of(const nlohmann::json* value);

        bool operator==(const RequestID&) const = default;
        auto operator<=>(const RequestID&) const = default;
    };

    // An agent line calling one of the connector's send tools.
    struct SendCall {
        std::optional<RequestID> id;
        AgentWire::PolishRequest request;
        // The argument that carries the message text.
        std::string textField;
        // The agent's line exactly as read, line feed included.
        std::string line;

        bool operator==(const SendCall&) const = default;
    };

    // One server response of a tool listing.
    struct ToolsPage {
        // The connector's send tools this page lists, in catalog order.
        std::vector<std::string> sendTools;
        bool hasMore = false;

        bool operator==(const ToolsPage&) const = default;
    };

    AgentTool agent = AgentTool::claudeCode;
    std::string server;
    Connector connector;

    std::optional<SendCall> sendCall(std::string_view clientLine) const;

    // The request a "notifications/cancelled" line cancels. Lines that cannot be one are
    // told apart from their bytes, without parsing.
    static std::optional<RequestID> cancelledRequest(std::string_view clientLine);

    // Whether any of these agent lines may be a tools/call or a cancellation, from their bytes
    // alone: lines that cannot be one pass on without being looked at one by one.
    static bool mayHoldCallOrCancellation(std::string_view clientLines);
    // The same, narrowed to calls of this connector's send tools: a call of another tool is told
    // from its bytes too (no backslash, no send tool's name in quotation marks).
    bool mayHoldSendCallOrCancellation(std::string_view clientLines) const;

    // The line to write to the server: the agent's own bytes unless the reply changed the
    // text, else the call re-encoded (compact, sorted keys) with the new text.
    std::string line(const SendCall& call, const std::optional<AgentWire::PolishReply>& reply) const;

    std::optional<ToolsPage> toolsPage(std::string_view serverLine) const;
    // The page the first of these lines holds, and that line's length with its line feed. The
    // check that reads the line finds its end; no look at the bytes comes first.
    std::pair<std::optional<ToolsPage>, size_t> firstToolsPage(std::string_view serverLines) const;
    // Whether any of these server lines may be a page of a tool listing, from their bytes alone.
    static bool mayHoldToolsPage(std::string_view serverLines);

    // The names with repeats removed, each at its first place.
    AgentWire::ToolsReport report(const std::vector<std::string>& sendTools) const;

    // Whether the connector has a send tool of this name.
    bool namesSendTool(std::string_view toolName) const;

    bool operator==(const ToolCallRewriter&) const = default;
};

// Follows one tool listing over its pages; one per run, used from one thread.
struct ToolsListing {
    ToolCallRewriter rewriter;
    std::vector<std::string> collected;

    explicit ToolsListing(ToolCallRewriter rewriter) : rewriter(std::move(rewriter)) {}

    // A report when the line is the last page of a listing; pages before it are gathered.
    std::optional<AgentWire::ToolsReport> report(std::string_view serverLine);
    // As report, for the first of these lines; also that line's length with its line feed.
    std::pair<std::optional<AgentWire::ToolsReport>, size_t> reportOnFirstLine(std::string_view serverLines);
};

} // namespace corvelle
