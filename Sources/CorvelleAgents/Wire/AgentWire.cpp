/*
 * Turns agent messages and replies into one-line JSON and back. Encoding goes through the to_json
 * overloads into a JSON value, which is dumped with a closing line feed. Decoding first parses the
 * bytes strictly, then the from_json overloads check the type of each member they read before
 * storing it. Wrong shapes end in DecodingError, while members with unknown names are ignored. The
 * functions share no mutable state, only the constant outcome table that serves both directions.
 */
#include "CorvelleAgents/Wire/AgentWire.h"

#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvelleAgents/RawValueTable.h"

#include <array>
#include <nlohmann/json.hpp>

namespace corvelle::AgentWire {

namespace {

using nlohmann::json;

// These strings are the wire form for both writing and reading, so changing one breaks exchange
// with a peer that still uses the old text.
constexpr RawValueTable<Outcome, 3> outcomes{{{
    {Outcome::polished, "polished"},
    {Outcome::unchanged, "unchanged"},
    {Outcome::sentAsWritten, "sentAsWritten"},
}}};

// Returns its own argument, so the reference lives only as long as the value passed in; what names
// that value in the error text.
const json& objectOf(const json& value, std::string_view what) {
    if (!value.is_object())
        throw DecodingError(std::string(what) + " is not an object");
    return value;
}

// The reference points into object, which must outlive it. A member that is present but null is
// still returned, and the callers' type checks then refuse it.
const json& member(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end())
        throw DecodingError(std::string("missing member ") + key);
    return *found;
}

std::string stringMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string())
        throw DecodingError(std::string(key) + " is not a string");
    return value.get<std::string>();
}

bool boolMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_boolean())
        throw DecodingError(std::string(key) + " is not a boolean");
    return value.get<bool>();
}

AgentTool agentMember(const json& object) {
    auto agent = agentToolFromRawValue(stringMember(object, "agent"));
    if (!agent)
        throw DecodingError("agent is not an agent tool");
    return *agent;
}

// JSON escapes line feeds inside strings, so a text of "a", line feed, "b" is dumped with a
// backslash and n, and the one appended here is the only raw line feed. A reader can therefore
// stop at the first one.
std::string line(const json& value) {
    try {
        return value.dump() + '\n';
    } catch (const json::type_error& error) {
        // dump throws type_error when a string is not valid UTF-8; callers see it as
        // EncodingError.
        throw EncodingError(error.what());
    }
}

// Nothing but one JSON value: a NUL with bytes after it, or nesting past the limit, is refused.
json parse(std::string_view bytes) {
    auto value = StrictJSON::parse(bytes);
    if (!value)
        throw DecodingError("not JSON");
    return std::move(*value);
}

} // namespace

std::string_view rawValue(Outcome outcome) {
    return outcomes.raw(outcome);
}

std::optional<Outcome> outcomeFromRawValue(std::string_view raw) {
    return outcomes.parse(raw);
}

void to_json(json& out, const PolishRequest& request) {
    out = json::object();
    out["agent"] = request.agent;
    out["server"] = request.server;
    out["connectorID"] = request.connectorID;
    out["toolName"] = request.toolName;
    out["text"] = request.text;
    out["hasFormattedVersion"] = request.hasFormattedVersion;
}

void to_json(json& out, const ToolsReport& report) {
    out = json::object();
    out["agent"] = report.agent;
    out["server"] = report.server;
    out["connectorID"] = report.connectorID;
    out["sendTools"] = report.sendTools;
}

// Without this overload the library would write the enum as its number rather than its name.
void to_json(json& out, Outcome outcome) {
    out = std::string(rawValue(outcome));
}

void to_json(json& out, const PolishReply& reply) {
    out = json::object();
    out["text"] = reply.text;
    out["outcome"] = reply.outcome;
    // An absent reason leaves the member out instead of writing null.
    if (reply.reason)
        out["reason"] = *reply.reason;
}

// Wraps the payload under its kind and then "_0", as in {"polish":{"_0":{"agent":...}}}, the
// nesting messageFromJSON expects.
void to_json(json& out, const Message& message) {
    out = json::object();
    if (const auto* request = message.polish())
        out["polish"] = {{"_0", *request}};
    else if (const auto* report = message.toolsReport())
        out["toolsReport"] = {{"_0", *report}};
}

void from_json(const json& in, PolishRequest& request) {
    const json& object = objectOf(in, "polish request");
    request.agent = agentMember(object);
    request.server = stringMember(object, "server");
    request.connectorID = stringMember(object, "connectorID");
    request.toolName = stringMember(object, "toolName");
    request.text = stringMember(object, "text");
    request.hasFormattedVersion = boolMember(object, "hasFormattedVersion");
}

void from_json(const json& in, ToolsReport& report) {
    const json& object = objectOf(in, "tools report");
    report.agent = agentMember(object);
    report.server = stringMember(object, "server");
    report.connectorID = stringMember(object, "connectorID");
    const json& tools = member(object, "sendTools");
    if (!tools.is_array())
        throw DecodingError("sendTools is not an array");
    // Drops what a reused report held, since the loop only appends. An empty array is accepted and
    // gives an empty list.
    report.sendTools.clear();
    for (const json& tool : tools) {
        if (!tool.is_string())
            throw DecodingError("sendTools holds a value that is not a string");
        report.sendTools.push_back(tool.get<std::string>());
    }
}

void from_json(const json& in, Outcome& outcome) {
    // get_ptr gives null for a value that is not a string, so a wrong type and an unknown name end
    // in the same error.
    const auto* raw = in.get_ptr<const std::string*>();
    auto parsed = raw ? outcomeFromRawValue(*raw) : std::nullopt;
    if (!parsed)
        throw DecodingError("outcome is not an outcome");
    outcome = *parsed;
}

void from_json(const json& in, PolishReply& reply) {
    const json& object = objectOf(in, "reply");
    reply.text = stringMember(object, "text");
    from_json(member(object, "outcome"), reply.outcome);
    reply.reason.reset();
    // A missing reason and a null one both leave it unset; other types that are not strings are
    // refused.
    if (auto found = object.find("reason"); found != object.end() && !found->is_null()) {
        if (!found->is_string())
            throw DecodingError("reason is not a string");
        reply.reason = found->get<std::string>();
    }
}

Message messageFromJSON(const json& in) {
    const json& object = objectOf(in, "message");
    auto polish = object.find("polish");
    auto report = object.find("toolsReport");
    // The comparison is true when both members are missing or both are present, so {} and an
    // object with both kinds are refused.
    if ((polish == object.end()) == (report == object.end()))
        throw DecodingError("a message holds exactly one of polish and toolsReport");
    if (polish != object.end())
        return Message(member(objectOf(*polish, "polish"), "_0").get<PolishRequest>());
    return Message(member(objectOf(*report, "toolsReport"), "_0").get<ToolsReport>());
}

std::string encode(const Message& message) {
    return line(message);
}
std::string encode(const PolishReply& reply) {
    return line(reply);
}
// Writes the bare request without the "polish" and "_0" wrapping, so the line can be read by
// decode<PolishRequest> but not by decode<Message>.
std::string encode(const PolishRequest& request) {
    return line(request);
}
std::string encode(const ToolsReport& report) {
    return line(report);
}

template <> Message decode<Message>(std::string_view bytes) {
    return messageFromJSON(parse(bytes));
}
template <> PolishReply decode<PolishReply>(std::string_view bytes) {
    return parse(bytes).get<PolishReply>();
}
template <> PolishRequest decode<PolishRequest>(std::string_view bytes) {
    return parse(bytes).get<PolishRequest>();
}
template <> ToolsReport decode<ToolsReport>(std::string_view bytes) {
    return parse(bytes).get<ToolsReport>();
}

} // namespace corvelle::AgentWire
