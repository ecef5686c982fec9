#pragma once

#include "CorvelleAgents/AgentTool.h"

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvelle::AgentWire {

// One outgoing agent message, held by the agent tool until the application answers.
struct PolishRequest {
    AgentTool agent = AgentTool::claudeCode;
    std::string server;
    std::string connectorID;
    std::string toolName;
    std::string text;
    bool hasFormattedVersion = false;

    bool operator==(const PolishRequest&) const = default;
};

// The send tools a wrapped server listed; answered with nothing.
struct ToolsReport {
    AgentTool agent = AgentTool::claudeCode;
    std::string server;
    std::string connectorID;
    std::vector<std::string> sendTools;

    bool operator==(const ToolsReport&) const = default;
};

enum class Outcome { polished, unchanged, sentAsWritten };

std::string_view rawValue(Outcome outcome);
std::optional<Outcome> outcomeFromRawValue(std::string_view raw);

struct PolishReply {
    std::string text;
    Outcome outcome = Outcome::polished;
    std::optional<std::string> reason;

    static PolishReply asWritten(std::string text, std::optional<std::string> reason) {
        return {std::move(text), Outcome::sentAsWritten, std::move(reason)};
    }

    bool operator==(const PolishReply&) const = default;
};

// What the agent tool sends: one of the two payloads. The accessor named after a case
// gives its payload, or null for the other case.
struct Message {
    std::variant<PolishRequest, ToolsReport> payload;

    Message(PolishRequest request) : payload(std::move(request)) {}
    Message(ToolsReport report) : payload(std::move(report)) {}

    const PolishRequest* polish() const { return std::get_if<PolishRequest>(&payload); }
    const ToolsReport* toolsReport() const { return std::get_if<ToolsReport>(&payload); }

    bool operator==(const Message&) const = default;
};

// The agent tool's limit for one polish exchange (connect, write, reply).
inline constexpr std::chrono::seconds replyTimeout{45};
// The application's limit on the rewrite service call for one agent message.
inline constexpr std::chrono::seconds rewriteTimeout{12};
// How long an agent message review waits for the user.
inline constexpr std::chrono::seconds reviewTimeout{30};

// A value the JSON writer refuses (a text that is not valid UTF-8).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that are not JSON, or JSON of the wrong shape.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of one line: compact JSON with sorted keys, "/" unescaped, then one line feed.
// Throws EncodingError.
std::string encode(const Message& message);
std::string encode(const PolishReply& reply);
std::string encode(const PolishRequest& request);
std::string encode(const ToolsReport& report);

// Decodes one JSON document (surrounding white space allowed; a NUL or nesting deeper than
// StrictJSON::maxDepth is refused). Throws DecodingError.
template <class T> T decode(std::string_view bytes);
template <> Message decode<Message>(std::string_view bytes);
template <> PolishReply decode<PolishReply>(std::string_view bytes);
template <> PolishRequest decode<PolishRequest>(std::string_view bytes);
template <> ToolsReport decode<ToolsReport>(std::string_view bytes);

// JSON forms, for callers that embed these values in other documents. from_json throws
// DecodingError.
void to_json(nlohmann::json& json, const PolishRequest& request);
void to_json(nlohmann::json& json, const ToolsReport& report);
void to_json(nlohmann::json& json, const PolishReply& reply);
void to_json(nlohmann::json& json, const Message& message);
void to_json(nlohmann::json& json, Outcome outcome);
void from_json(const nlohmann::json& json, PolishRequest& request);
void from_json(const nlohmann::json& json, ToolsReport& report);
void from_json(const nlohmann::json& json, PolishReply& reply);
void from_json(const nlohmann::json& json, Outcome& outcome);
Message messageFromJSON(const nlohmann::json& json);

} // namespace corvelle::AgentWire
