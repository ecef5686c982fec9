/*
 * Sorts a server entry into proxied, remote, local or unrecognized, and recovers the original
 * launch from a proxied one. Classification happens once, in the ServerLaunch constructor, and a
 * proxied entry is parsed right there, so constructing one can throw ConfigProblem. The parsed
 * result is what unwrap later needs to rebuild the entry.
 */
#include "CorvelleAgents/Config/ServerLaunch.h"

#include "CorvelleAgents/Config/AgentShim.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAgents/Proxy/ProxyInvocation.h"

namespace corvelle {

bool WrappedServerEntry::isProxy(std::string_view command, const std::vector<std::string>& arguments) {
    return AgentShim::isAgentExecutable(command) && !arguments.empty() && arguments.front() == "proxy";
}

WrappedServerEntry WrappedServerEntry::parse(const std::vector<std::string>& arguments,
                                             const std::string& server) {
    const auto separator = ProxyInvocation::separatorIndex(arguments, 1);
    if (!separator || *separator + 1 >= arguments.size())
        throw ConfigProblem("Server \"" + server +
                            "\" runs the Corvelle proxy without its original command after \"--\".");
    WrappedServerEntry entry;
    // Steps over flag and value pairs, so a server that is itself named "--connector" is read as a
    // value. With the separator at 7, the flags looked at are 1, 3 and 5.
    for (size_t flag = 1; flag + 1 < *separator; flag += 2)
        if (arguments[flag] == "--connector")
            entry.connectorID = arguments[flag + 1];
    entry.command = arguments[*separator + 1];
    entry.arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(*separator) + 2, arguments.end());
    return entry;
}

nlohmann::json ProxyWrapping::unwrap(const nlohmann::json& entry, const WrappedServerEntry& invocation) {
    nlohmann::json restored = entry;
    restored["command"] = invocation.command;
    // An empty list removes the key, so an entry that once had "args": [] comes back without it;
    // argumentsOf reads both as no arguments.
    if (invocation.arguments.empty())
        restored.erase("args");
    else
        restored["args"] = invocation.arguments;
    return restored;
}

namespace {

// "args" as a list: empty when absent, nothing when present but not all strings.
std::optional<std::vector<std::string>> argumentsOf(const nlohmann::json& entry) {
    auto found = entry.find("args");
    if (found == entry.end())
        return std::vector<std::string>{};
    if (!found->is_array())
        return std::nullopt;
    std::vector<std::string> arguments;
    arguments.reserve(found->size());
    for (const auto& argument : *found) {
        // One argument that isn't a string rejects the whole list, so the entry can be neither
        // proxied nor local.
        if (!argument.is_string())
            return std::nullopt;
        arguments.push_back(argument.get<std::string>());
    }
    return arguments;
}

// The order decides entries that fit several kinds: a launcher command wins over "url", and "url"
// wins over a plain command, so an entry with both counts as remote. A command that isn't a string
// is treated as absent.
ServerLaunch::Value classify(const nlohmann::json& entry, const std::string& name) {
    if (!entry.is_object())
        return ServerLaunch::Unrecognized{};
    std::optional<std::string> command;
    if (auto found = entry.find("command"); found != entry.end() && found->is_string())
        command = found->get<std::string>();
    const auto arguments = argumentsOf(entry);
    if (command && arguments && WrappedServerEntry::isProxy(*command, *arguments))
        return ServerLaunch::Proxied{WrappedServerEntry::parse(*arguments, name)};
    if (auto url = entry.find("url"); url != entry.end() && url->is_string())
        return ServerLaunch::Remote{url->get<std::string>()};
    if (command && arguments)
        return ServerLaunch::Local{*command, *arguments};
    return ServerLaunch::Unrecognized{};
}

} // namespace

ServerLaunch::ServerLaunch(const nlohmann::json& entry, const std::string& name)
    : value(classify(entry, name)) {}

} // namespace corvelle
