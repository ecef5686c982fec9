/*
 * Finds the servers under one key of a tool's configuration and rewrites recognised local ones to
 * start through the launcher, or puts them back. Both directions first classify the entries of the
 * untouched document, then edit a copy of the servers object and place it in a copy of the whole
 * document. A malformed wrapping therefore throws before anything is edited. The original command
 * travels inside the wrapped arguments, so undoing needs no other record.
 */
#include "CorvelleAgents/Config/MCPServersDocument.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"

namespace corvelle {

namespace {
// Static storage lets servers() return a reference even when the key is absent.
const nlohmann::json& emptyObject() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}
} // namespace

// The reference points into `document`, so it must not outlive it. A document that isn't an object
// has no such key and also gives the empty object.
const nlohmann::json& MCPServersDocument::servers(const nlohmann::json& document) const {
    auto found = document.find(key);
    if (found == document.end())
        return emptyObject();
    if (!found->is_object())
        throw ConfigProblem("\"" + key + "\" isn't a JSON object.");
    return *found;
}

std::vector<std::pair<std::string, ServerLaunch>>
MCPServersDocument::launches(const nlohmann::json& document) const {
    std::vector<std::pair<std::string, ServerLaunch>> result;
    // Object keys are kept in byte order, which for UTF-8 is the order of Unicode scalars.
    for (const auto& [name, entry] : servers(document).items())
        result.emplace_back(name, ServerLaunch(entry, name));
    return result;
}

std::vector<std::string> MCPServersDocument::wrappedArguments(AgentTool tool, const std::string& server,
                                                              const std::string& connectorID,
                                                              const std::string& command,
                                                              const std::vector<std::string>& arguments) {
    // WrappedServerEntry::parse relies on this layout: "proxy" first, then flag and value pairs,
    // then "--" and the original launch. With command "npx" and arguments "-y", "pkg", the
    // separator is at index 7, "npx" at 8 and the rest from 9.
    std::vector<std::string> wrapped{"proxy",     "--agent", std::string(rawValue(tool)),
                                     "--server",  server,    "--connector",
                                     connectorID, "--",      command};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return wrapped;
}

MCPServersDocument::Wrapping MCPServersDocument::wrappingServers(const nlohmann::json& document,
                                                                 AgentTool tool,
                                                                 const std::filesystem::path& shim) const {
    const nlohmann::json& current = servers(document);
    const auto found = launches(document);
    if (current.empty())
        return {};

    nlohmann::json updated = current;
    std::vector<std::string> wrapped;
    bool changed = false;
    for (const auto& [name, launch] : found) {
        // The names come from the same object, so this lookup never adds an entry.
        nlohmann::json& entry = updated[name];
        if (!entry.is_object())
            continue;
        ServerLaunch now = launch;
        if (const auto* proxied = std::get_if<ServerLaunch::Proxied>(&now.value)) {
            const auto& connectorID = proxied->entry.connectorID;
            // A wrapping with a known connector is left alone, which makes a repeated call report
            // no change.
            if (connectorID && ConnectorCatalog::connectorWithID(*connectorID))
                continue;
            // A wrapping the catalog no longer covers: give the server its own launch back,
            // then treat it like any other entry.
            entry = ProxyWrapping::unwrap(entry, proxied->entry);
            changed = true;
            // Must come after the unwrap, because `proxied` points into the value replaced here.
            now = ServerLaunch(entry, name);
        }
        const auto* local = std::get_if<ServerLaunch::Local>(&now.value);
        if (!local)
            continue;
        const auto connector = ConnectorCatalog::connector(local->command, local->arguments);
        if (!connector)
            continue;
        // Starts from the whole entry so that keys other than "command" and "args" survive the
        // wrapping.
        nlohmann::json replacement = entry;
        replacement["command"] = shim.string();
        replacement["args"] = wrappedArguments(tool, name, connector->id, local->command, local->arguments);
        entry = std::move(replacement);
        wrapped.push_back(name);
        changed = true;
    }
    // `wrapped` can't answer this: restoring an entry without wrapping it again changes the
    // document but adds no name.
    if (!changed)
        return {};
    nlohmann::json root = document;
    root[key] = std::move(updated);
    return {std::move(root), std::move(wrapped)};
}

MCPServersDocument::Unwrapping MCPServersDocument::unwrappingServers(const nlohmann::json& document) const {
    const auto found = launches(document);
    nlohmann::json updated = servers(document);
    std::vector<std::string> unwrapped;
    for (const auto& [name, launch] : found) {
        const auto* proxied = std::get_if<ServerLaunch::Proxied>(&launch.value);
        if (!proxied)
            continue;
        nlohmann::json& entry = updated[name];
        entry = ProxyWrapping::unwrap(entry, proxied->entry);
        unwrapped.push_back(name);
    }
    // Returning early also keeps a document without the key from gaining an empty servers object.
    if (unwrapped.empty())
        return {document, {}};
    nlohmann::json root = document;
    root[key] = std::move(updated);
    return {std::move(root), std::move(unwrapped)};
}

} // namespace corvelle
