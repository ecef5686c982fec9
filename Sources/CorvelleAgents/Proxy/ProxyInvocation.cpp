/*
 * Splits the proxy's words at the separator into the wrapped server's command and the flags before
 * it. A missing separator or command fails the whole parse, while rewriterFromFlags turns any flaw
 * in the flags into an absent rewriter, so the server can still be run without one.
 */
#include "CorvelleAgents/Proxy/ProxyInvocation.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

#include <iterator>
#include <map>

namespace corvelle {

namespace {

std::optional<ToolCallRewriter> rewriterFromFlags(const std::vector<std::string>& flags) {
    if (flags.size() % 2 != 0)
        return std::nullopt;
    std::map<std::string, std::string, std::less<>> values;
    for (std::size_t index = 0; index < flags.size(); index += 2) {
        const auto& name = flags[index];
        if (name != "--agent" && name != "--server" && name != "--connector")
            return std::nullopt;
        // emplace keeps the first value and reports the repeat, so a flag given twice rejects the
        // whole set.
        if (!values.emplace(name, flags[index + 1]).second)
            return std::nullopt;
    }
    auto agent = values.find("--agent");
    auto server = values.find("--server");
    auto connectorID = values.find("--connector");
    if (agent == values.end() || server == values.end() || connectorID == values.end())
        return std::nullopt;
    auto tool = agentToolFromRawValue(agent->second);
    if (!tool)
        return std::nullopt;
    auto connector = ConnectorCatalog::connectorWithID(connectorID->second);
    if (!connector)
        return std::nullopt;
    return ToolCallRewriter{*tool, server->second, std::move(*connector)};
}

} // namespace

std::optional<ProxyInvocation> ProxyInvocation::parse(const std::vector<std::string>& arguments) {
    auto separator = separatorIndex(arguments, 0);
    if (!separator)
        return std::nullopt;
    auto split = arguments.begin() + static_cast<std::ptrdiff_t>(*separator);
    std::vector<std::string> command(std::next(split), arguments.end());
    if (command.empty())
        return std::nullopt;
    return ProxyInvocation{std::move(command), rewriterFromFlags({arguments.begin(), split})};
}

std::optional<std::size_t> ProxyInvocation::separatorIndex(const std::vector<std::string>& arguments,
                                                           std::size_t start) {
    // For --agent -- --server x -- node, the even positions skip the "--" at 1 and find the one at
    // 4.
    for (std::size_t index = start; index < arguments.size(); index += 2)
        if (arguments[index] == "--")
            return index;
    // For --agent -- node no even position matches, so this finds 1; the single word before it is
    // an odd count, which leaves no rewriter but keeps the command node.
    for (std::size_t index = start; index < arguments.size(); ++index)
        if (arguments[index] == "--")
            return index;
    return std::nullopt;
}

} // namespace corvelle
