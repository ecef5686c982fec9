#include "CorvelleAgents/Proxy/ToolCallRewriter.h"

#include "CorvelleAgents/Proxy/SendCallArguments.h"
#include "CorvelleAgents/TextEquality.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace corvelle {

namespace {

using nlohmann::json;

// Parses without exceptions: JSON-RPC lines of every shape pass through here.
json parseLine(std::string_view line) {
    return json::parse(line.begin(), line.end(), nullptr, false);
}

const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The "params" object of a JSON object whose "method" is the given text.
const json* paramsOfMethod(const json& message, std::string_view expected) {
    if (!message.is_object())
        return nullptr;
    const json* method = member(message, "method");
    if (!method || !method->is_string() || method->get_ref<const std::string&>() != expected)
        return nullptr;
    const json* params = member(message, "params");
    return params && params->is_object() ? params : nullptr;
}

std::string decimalText(const json& number) {
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    const double value = number.get<double>();
    // Whole numbers read as integers so that 7.0 and 7 name the same request.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e18)
        return std::to_string(static_cast<std::int64_t>(value));
    return number.dump();
}

} // namespace

std::optional<ToolCallRewriter::RequestID> ToolCallRewriter::RequestID::of(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return RequestID{"s:" + value->get<std::string>()};
    if (value->is_number())
        return RequestID{"n:" + decimalText(*value)};
    return std::nullopt;
}

std::optional<ToolCallRewriter::SendCall> ToolCallRewriter::sendCall(std::string_view clientLine) const {
    const json message = parseLine(clientLine);
    const json* params = paramsOfMethod(message, "tools/call");
    if (!params)
        return std::nullopt;
    const json* name = member(*params, "name");
    const json* arguments = member(*params, "arguments");
    if (!name || !name->is_string() || !arguments || !arguments->is_object())
        return std::nullopt;
    const auto& toolName = name->get_ref<const std::string&>();
    auto recognized = SendCallArguments::recognize(toolName, *arguments, {connector});
    if (!recognized)
        return std::nullopt;
    return SendCall{
        RequestID::of(member(message, "id")),
        AgentWire::PolishRequest{agent, server, connector.id, toolName, std::move(recognized->text),
                                 recognized->hasFormattedVersion},
        recognized->match.tool.textField,
        std::string(clientLine),
    };
}

std::optional<ToolCallRewriter::RequestID> ToolCallRewriter::cancelledRequest(std::string_view clientLine) {
    // JSON may write the slash escaped; both spellings name the same method.
    if (clientLine.find("notifications/cancelled") == std::string_view::npos &&
        clientLine.find("notifications\\/cancelled") == std::string_view::npos)
        return std::nullopt;
    const json message = parseLine(clientLine);
    const json* params = paramsOfMethod(message, "notifications/cancelled");
    if (!params)
        return std::nullopt;
    return RequestID::of(member(*params, "requestId"));
}

std::string ToolCallRewriter::line(const SendCall& call,
                                   const std::optional<AgentWire::PolishReply>& reply) const {
    if (!reply || isCanonicallyEqual(reply->text, call.request.text))
        return call.line;
    try {
        json message = json::parse(call.line);
        message.at("params").at("arguments")[call.textField] = reply->text;
        std::string rewritten = message.dump();
        if (!call.line.empty() && call.line.back() == '\n')
            rewritten += '\n';
        return rewritten;
    } catch (const json::exception&) {
        return call.line;
    }
}

std::optional<ToolCallRewriter::ToolsPage> ToolCallRewriter::toolsPage(std::string_view serverLine) const {
    const json message = parseLine(serverLine);
    if (!message.is_object() || !message.contains("id"))
        return std::nullopt;
    const json* result = member(message, "result");
    if (!result || !result->is_object())
        return std::nullopt;
    const json* tools = member(*result, "tools");
    if (!tools || !tools->is_array())
        return std::nullopt;
    std::set<std::string, std::less<>> listed;
    for (const auto& tool : *tools) {
        if (!tool.is_object())
            return std::nullopt;
        if (const json* name = member(tool, "name"); name && name->is_string())
            listed.insert(name->get<std::string>());
    }
    ToolsPage page;
    for (const auto& sendTool : connector.sendTools())
        if (listed.contains(sendTool.name))
            page.sendTools.push_back(sendTool.name);
    const json* cursor = member(*result, "nextCursor");
    page.hasMore = cursor && cursor->is_string() && !cursor->get_ref<const std::string&>().empty();
    return page;
}

AgentWire::ToolsReport ToolCallRewriter::report(const std::vector<std::string>& sendTools) const {
    AgentWire::ToolsReport report{agent, server, connector.id, {}};
    std::set<std::string_view> seen;
    for (const auto& name : sendTools)
        if (seen.insert(name).second)
            report.sendTools.push_back(name);
    return report;
}

std::optional<AgentWire::ToolsReport> ToolsListing::report(std::string_view serverLine) {
    auto page = rewriter.toolsPage(serverLine);
    if (!page)
        return std::nullopt;
    collected.insert(collected.end(), page->sendTools.begin(), page->sendTools.end());
    if (page->hasMore)
        return std::nullopt;
    auto report = rewriter.report(collected);
    collected.clear();
    return report;
}

} // namespace corvelle
