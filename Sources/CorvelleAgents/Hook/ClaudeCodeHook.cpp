#include "CorvelleAgents/Hook/ClaudeCodeHook.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvelleAgents/Proxy/SendCallArguments.h"
#include "CorvelleAgents/TextEquality.h"

#include <nlohmann/json.hpp>

namespace corvelle::ClaudeCodeHook {

namespace {
using nlohmann::json;
constexpr std::string_view mcpPrefix = "mcp__";
constexpr std::string_view nameSeparator = "__";
} // namespace

std::optional<ServerAndTool> mcpServerAndTool(std::string_view name) {
    if (!name.starts_with(mcpPrefix))
        return std::nullopt;
    name.remove_prefix(mcpPrefix.size());
    const auto split = name.find(nameSeparator);
    if (split == std::string_view::npos)
        return std::nullopt;
    ServerAndTool parts{std::string(name.substr(0, split)),
                        std::string(name.substr(split + nameSeparator.size()))};
    if (parts.server.empty() || parts.tool.empty())
        return std::nullopt;
    return parts;
}

std::optional<Call> sendCall(std::string_view event) {
    // One JSON value and nothing else, nested no deeper than a stack allows. It is read in
    // place: most events name no send tool and end without anything being built, and for
    // the rest only the tool's arguments are.
    if (!StrictJSON::isValid(event))
        return std::nullopt;
    const auto root = StrictJSON::trimmed(event);
    if (StrictJSON::kindOf(root) != StrictJSON::Kind::object)
        return std::nullopt;
    // Of repeated keys the last one counts, as when the event is parsed whole.
    const auto [toolName, written] = StrictJSON::lastMembers<2>(root, {"tool_name", "tool_input"});
    if (!toolName || StrictJSON::kindOf(*toolName) != StrictJSON::Kind::string)
        return std::nullopt;
    auto name = mcpServerAndTool(StrictJSON::decodedString(*toolName));
    // Most MCP tools send nothing: they end here, before the catalog is built.
    if (!name || !ConnectorCatalog::namesSendTool(name->tool) || !written ||
        StrictJSON::kindOf(*written) != StrictJSON::Kind::object)
        return std::nullopt;
    const json toolInput = json::parse(*written, nullptr, false);
    if (!toolInput.is_object())
        return std::nullopt;
    auto recognized = SendCallArguments::recognize(name->tool, toolInput, ConnectorCatalog::all());
    if (!recognized)
        return std::nullopt;
    // The arguments as the event wrote them, without the white space between tokens, so that
    // the answer gives back every other value exactly.
    return Call{
        AgentWire::PolishRequest{AgentTool::claudeCode, std::move(name->server),
                                 recognized->match.connector.id, std::move(name->tool),
                                 std::move(recognized->text), recognized->hasFormattedVersion},
        recognized->match.tool.textField,
        StrictJSON::compacted(*written),
    };
}

std::optional<std::string> output(const Call& call, const std::optional<AgentWire::PolishReply>& reply) {
    if (!reply || isCanonicallyEqual(reply->text, call.request.text))
        return std::nullopt;
    // The new text is spliced into the call's own arguments; a text argument that is written
    // more than once is not rewritten, since readers differ on which one counts.
    if (!StrictJSON::isValid(call.toolInput))
        return std::nullopt;
    const auto input = StrictJSON::trimmed(call.toolInput);
    if (StrictJSON::kindOf(input) != StrictJSON::Kind::object ||
        StrictJSON::memberCount(input, call.textField) != 1)
        return std::nullopt;
    const auto text = *StrictJSON::lastMember(input, call.textField);
    std::string encoded;
    try {
        encoded = json(reply->text).dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
    std::string answer = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","updatedInput":)";
    answer.append(input.data(), static_cast<size_t>(text.data() - input.data()));
    answer += encoded;
    answer.append(text.data() + text.size(),
                  static_cast<size_t>(input.data() + input.size() - text.data() - text.size()));
    answer += "}}";
    return answer;
}

} // namespace corvelle::ClaudeCodeHook
