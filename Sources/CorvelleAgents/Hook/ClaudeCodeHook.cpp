#include "CorvelleAgents/Hook/ClaudeCodeHook.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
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
    const json parsed = json::parse(event.begin(), event.end(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    auto toolName = parsed.find("tool_name");
    if (toolName == parsed.end() || !toolName->is_string())
        return std::nullopt;
    auto name = mcpServerAndTool(toolName->get_ref<const std::string&>());
    if (!name)
        return std::nullopt;
    auto toolInput = parsed.find("tool_input");
    if (toolInput == parsed.end() || !toolInput->is_object())
        return std::nullopt;
    auto recognized = SendCallArguments::recognize(name->tool, *toolInput, ConnectorCatalog::all());
    if (!recognized)
        return std::nullopt;
    std::string serialized;
    try {
        serialized = toolInput->dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return Call{
        AgentWire::PolishRequest{AgentTool::claudeCode, std::move(name->server),
                                 recognized->match.connector.id, std::move(name->tool),
                                 std::move(recognized->text), recognized->hasFormattedVersion},
        recognized->match.tool.textField,
        std::move(serialized),
    };
}

std::optional<std::string> output(const Call& call, const std::optional<AgentWire::PolishReply>& reply) {
    if (!reply || isCanonicallyEqual(reply->text, call.request.text))
        return std::nullopt;
    try {
        json input = json::parse(call.toolInput);
        if (!input.is_object())
            return std::nullopt;
        input[call.textField] = reply->text;
        json answer = {
            {"hookSpecificOutput", {{"hookEventName", "PreToolUse"}, {"updatedInput", std::move(input)}}}};
        return answer.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

} // namespace corvelle::ClaudeCodeHook
