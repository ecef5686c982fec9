/*
 * Covers Claude Code with one PreToolUse hook in its settings file instead of wrapping servers,
 * and reads the servers from a second file, the user configuration, which is never written here.
 * ClaudeCodeHookConfig edits settings as plain JSON values, ClaudeCodeServers lists the messaging
 * servers, and ClaudeCodeAdapter does the reading and writing around them. Whether the hook is
 * present decides both the on state and the coverage of the servers. Wrong shapes are thrown as
 * ConfigProblem, to which the adapter adds the file. The parsed user configuration sits in a
 * process-wide cache behind a mutex.
 */
#include "CorvelleAgents/Config/ClaudeCodeConfig.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/AgentShim.h"
#include "CorvelleAgents/Config/ShellWords.h"
#include "CorvelleAgents/Formats/StrictJSON.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

namespace corvelle {

namespace {

using json = nlohmann::json;

// Lets hookGroups() return a reference when there are no groups. In the other case its result
// points into `settings`, which must outlive it.
const json& emptyArray() {
    static const json empty = json::array();
    return empty;
}

// The groups under hooks.PreToolUse, in order.
const json& hookGroups(const json& settings) {
    auto hooks = settings.find("hooks");
    if (hooks == settings.end())
        return emptyArray();
    // A missing key means no hooks, but a wrong type is an error. As installing() passes through
    // here first, it never overwrites such a value.
    if (!hooks->is_object())
        throw ConfigProblem("\"hooks\" isn't a JSON object.");
    auto groups = hooks->find("PreToolUse");
    if (groups == hooks->end())
        return emptyArray();
    if (!groups->is_array())
        throw ConfigProblem("\"hooks.PreToolUse\" isn't a JSON array.");
    return *groups;
}

// A group of an unexpected shape just doesn't hold the hook; it is no error and doesn't keep the
// other groups from being looked at.
bool holdsLauncherHook(const json& group) {
    if (!group.is_object())
        return false;
    auto hooks = group.find("hooks");
    if (hooks == group.end() || !hooks->is_array())
        return false;
    for (const auto& hook : *hooks)
        if (ClaudeCodeHookConfig::isLauncherHook(hook))
            return true;
    return false;
}

// A wrapped entry is looked up by the id it carries, the others by their command line or URL.
std::optional<Connector> connectorOf(const ServerLaunch& launch) {
    if (const auto* proxied = std::get_if<ServerLaunch::Proxied>(&launch.value))
        return proxied->entry.connectorID ? ConnectorCatalog::connectorWithID(*proxied->entry.connectorID)
                                          : std::nullopt;
    if (const auto* local = std::get_if<ServerLaunch::Local>(&launch.value))
        return ConnectorCatalog::connector(local->command, local->arguments);
    if (const auto* remote = std::get_if<ServerLaunch::Remote>(&launch.value))
        return ConnectorCatalog::connectorWithURL(remote->url);
    return std::nullopt;
}

// An empty object for a missing file lets turnOn() build the settings from nothing.
json readOrEmpty(const JSONConfigFile& file) {
    auto document = file.read();
    return document ? std::move(*document) : json::object();
}

// The parts of the user configuration that list servers: the top-level "mcpServers" and the
// projects that have their own (or that are not objects, which is an error to report);
// every other value keeps only its kind. The file grows with
// every project and conversation, so the rest of it is checked in place but never built.
json serverParts(const JSONConfigFile& file, std::string_view bytes) {
    using StrictJSON::Kind;
    const auto root = file.checkedObject(bytes);
    const auto parsed = [](std::string_view value) { return json::parse(value); };
    json parts = json::object();
    // Of duplicate keys the last one counts, as it would if the whole file were parsed.
    if (const auto servers = StrictJSON::lastMember(root, "mcpServers"))
        parts["mcpServers"] = parsed(*servers);
    if (const auto projects = StrictJSON::lastMember(root, "projects")) {
        if (StrictJSON::kindOf(*projects) != Kind::object) {
            // The null stands in for a value of the wrong kind: ClaudeCodeServers::servers()
            // rejects it with the same message, without the value having been built.
            parts["projects"] = nullptr;
        } else {
            json& kept = parts["projects"] = json::object();
            for (const auto& [folder, project] : StrictJSON::members(*projects)) {
                if (StrictJSON::kindOf(project) != Kind::object) {
                    kept[folder] = nullptr;
                    continue;
                }
                // A project without servers adds nothing (a later one of the same name replaces it).
                const auto servers = StrictJSON::lastMember(project, "mcpServers");
                // If "/a" is listed twice, first with servers and then without, the erase drops
                // what the first one left.
                if (servers)
                    kept[folder] = json{{"mcpServers", parsed(*servers)}};
                else
                    kept.erase(folder);
            }
        }
    }
    return parts;
}

// The server parts of the user configuration, read again only when the file changed: the
// application asks for the state every minute, and the file is often megabytes long.
std::shared_ptr<const json> userServerParts(const JSONConfigFile& file) {
    // Holds either the parts or the error. Failures are remembered too, so a broken file isn't
    // parsed again until it changes.
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const json> parts;
        std::optional<AgentConfigError> error;
    };
    // Guards `cache` only. The parts are shared and const, so a caller can go on using its copy of
    // the pointer after another thread has replaced the entry.
    static std::mutex lock;
    static std::map<std::filesystem::path, Entry> cache;

    // The lock is held for the lookup but not while reading and parsing, so two threads may both
    // parse a changed file; the one that stores last wins. Without an identity the cache is passed
    // over and readText() decides.
    if (const auto now = file.identity()) {
        std::lock_guard guard(lock);
        if (auto found = cache.find(file.path); found != cache.end() && found->second.identity == *now) {
            if (found->second.error)
                throw *found->second.error;
            return found->second.parts;
        }
    }
    const auto text = file.readText();
    // A missing file isn't cached, so it is noticed as soon as it appears.
    if (!text)
        return std::make_shared<const json>(json::object());
    // Takes the identity that came with the bytes, not `now`: if the file changed in between, the
    // entry still belongs to the text that was parsed.
    Entry entry{text->identity, nullptr, std::nullopt};
    try {
        entry.parts = std::make_shared<const json>(serverParts(file, text->bytes));
    } catch (const AgentConfigError& error) {
        // Other exceptions pass through and leave no entry, so the next call tries again.
        entry.error = error;
    }
    std::lock_guard guard(lock);
    cache.insert_or_assign(file.path, entry);
    if (entry.error)
        throw *entry.error;
    return entry.parts;
}

} // namespace

bool ClaudeCodeHookConfig::isLauncherHook(const json& hook) {
    if (!hook.is_object())
        return false;
    auto command = hook.find("command");
    if (command == hook.end() || !command->is_string())
        return false;
    // Splitting undoes the quoting that command() applies, so a launcher path with spaces is still
    // one word. The launcher's folder isn't compared, so a hook that names it elsewhere counts as
    // well.
    const auto words = ShellWords::split(command->get_ref<const std::string&>());
    return words.size() >= 2 && AgentShim::isAgentExecutable(words[0]) && words[1] == "hook";
}

// The result must be accepted by isLauncherHook(): launcher first, "hook" second. Otherwise
// isInstalled() would miss it, turnOn() would add another hook each time, and removing() would
// leave them in place.
std::string ClaudeCodeHookConfig::command(const std::filesystem::path& shim) {
    return AgentShim::singleQuoted(shim.string()) + " hook --agent " +
           std::string(rawValue(AgentTool::claudeCode));
}

bool ClaudeCodeHookConfig::isInstalled(const json& settings) {
    for (const auto& group : hookGroups(settings))
        if (holdsLauncherHook(group))
            return true;
    return false;
}

json ClaudeCodeHookConfig::group(const std::filesystem::path& shim) {
    // The matcher limits the hook to MCP tools, whose names in Claude Code begin with "mcp__".
    return json{
        {"matcher", "mcp__.*"},
        {"hooks", json::array({json{{"type", "command"}, {"command", command(shim)}, {"timeout", 60}}})}};
}

// Installing twice changes nothing. Existing groups keep their order and the new one goes last.
json ClaudeCodeHookConfig::installing(const json& settings, const std::filesystem::path& shim) {
    if (isInstalled(settings))
        return settings;
    json groups = hookGroups(settings);
    groups.push_back(group(shim));
    json updated = settings;
    json& hooks = updated["hooks"];
    // The access above creates a null when "hooks" is missing, and this makes it an object. A
    // "hooks" of another type has already thrown in isInstalled().
    if (!hooks.is_object())
        hooks = json::object();
    hooks["PreToolUse"] = std::move(groups);
    return updated;
}

// Takes out single hooks rather than whole groups, so hooks that the user put beside the launcher
// stay.
ClaudeCodeHookConfig::Removal ClaudeCodeHookConfig::removing(const json& settings) {
    json kept = json::array();
    bool removed = false;
    for (const auto& group : hookGroups(settings)) {
        auto hooks = group.is_object() ? group.find("hooks") : group.end();
        // Groups of an unexpected shape are carried over as they are.
        if (!group.is_object() || hooks == group.end() || !hooks->is_array()) {
            kept.push_back(group);
            continue;
        }
        json remaining = json::array();
        for (const auto& hook : *hooks)
            if (!isLauncherHook(hook))
                remaining.push_back(hook);
        // Equal sizes mean that no launcher hook was in the group. One whose "hooks" was already
        // empty also ends here and is kept, so only groups emptied by this removal are dropped.
        if (remaining.size() == hooks->size()) {
            kept.push_back(group);
            continue;
        }
        removed = true;
        if (remaining.empty())
            continue;
        json trimmed = group;
        trimmed["hooks"] = std::move(remaining);
        kept.push_back(std::move(trimmed));
    }
    if (!removed)
        return {settings, false};

    json updated = settings;
    json hooks =
        updated.contains("hooks") && updated["hooks"].is_object() ? updated["hooks"] : json::object();
    // Empty containers are removed from the inside out: settings that were {} before installing()
    // become {} again, not an object with an empty "hooks". Other events under "hooks" keep it in
    // place.
    if (kept.empty())
        hooks.erase("PreToolUse");
    else
        hooks["PreToolUse"] = std::move(kept);
    if (hooks.empty())
        updated.erase("hooks");
    else
        updated["hooks"] = std::move(hooks);
    return {std::move(updated), true};
}

std::vector<ConfiguredServer> ClaudeCodeServers::servers(const json& configuration, bool hookIsOn) {
    // The pointers refer into `configuration` and save copying each entry; they are used only
    // within this call.
    std::vector<std::pair<std::string, const json*>> entries;
    if (auto top = configuration.find("mcpServers"); top != configuration.end()) {
        if (!top->is_object())
            throw ConfigProblem("mcpServers isn't a JSON object.");
        for (const auto& [name, entry] : top->items())
            entries.emplace_back(name, &entry);
    }
    if (auto projects = configuration.find("projects"); projects != configuration.end()) {
        if (!projects->is_object())
            throw ConfigProblem("\"projects\" isn't a JSON object.");
        for (const auto& [folder, project] : projects->items()) {
            if (!project.is_object())
                throw ConfigProblem("Project \"" + folder + "\" isn't a JSON object.");
            auto servers = project.find("mcpServers");
            if (servers == project.end())
                continue;
            if (!servers->is_object())
                throw ConfigProblem("projects[\"" + folder + "\"].mcpServers isn't a JSON object.");
            for (const auto& [name, entry] : servers->items())
                entries.emplace_back(name, &entry);
        }
    }

    std::vector<ConfiguredServer> result;
    std::set<std::string, std::less<>> seen;
    for (const auto& [name, entry] : entries) {
        // The first entry of a name wins, and top-level ones come before those of projects. The
        // name is noted before its connector is known, so an entry that is no messaging server
        // still hides a later one of that name.
        if (!seen.insert(name).second)
            continue;
        const ServerLaunch launch(*entry, name);
        auto connector = connectorOf(launch);
        if (!connector)
            continue;
        // Remote servers get the same coverage as local ones, because the hook acts on tool calls
        // and not on how a server is started.
        result.push_back({name, std::move(*connector),
                          hookIsOn ? ServerCoverage::polished : ServerCoverage::notPolished,
                          std::holds_alternative<ServerLaunch::Remote>(launch.value)});
    }
    return result;
}

AgentToolState ClaudeCodeAdapter::state() const {
    std::error_code error;
    // Either the folder or the user configuration is enough to count as installed. The error code
    // keeps exists() from throwing outside the try block.
    if (!isExistingFolder(paths.home / ".claude") && !std::filesystem::exists(userConfigurationFile(), error))
        return AgentToolState::notInstalled();
    try {
        bool hookIsOn = false;
        // Each file has its own inner try, because a ConfigProblem doesn't say which of the two it
        // came from.
        try {
            hookIsOn = ClaudeCodeHookConfig::isInstalled(readOrEmpty(JSONConfigFile{settingsFile()}));
        } catch (const ConfigProblem& problem) {
            return AgentToolState::unreadable(settingsFile(), problem.reason());
        }
        try {
            auto servers = ClaudeCodeServers::servers(
                *userServerParts(JSONConfigFile{userConfigurationFile()}), hookIsOn);
            return AgentToolState::ready(hookIsOn, std::move(servers));
        } catch (const ConfigProblem& problem) {
            return AgentToolState::unreadable(userConfigurationFile(), problem.reason());
        }
    } catch (const AgentConfigError& error) {
        return AgentToolState::unreadable(error.file(), error.reason());
    } catch (const std::exception& error) {
        return AgentToolState::unreadable(settingsFile(), error.what());
    }
}

std::vector<std::string> ClaudeCodeAdapter::turnOn() const {
    const JSONConfigFile settingsConfig{settingsFile()};
    const json settings = readOrEmpty(settingsConfig);
    try {
        // With the hook already there nothing is newly covered, so the list is empty and nothing
        // is written.
        if (ClaudeCodeHookConfig::isInstalled(settings))
            return {};
    } catch (const ConfigProblem& problem) {
        throw AgentConfigError::unreadable(settingsFile(), problem.reason());
    }

    std::vector<std::string> names;
    try {
        // Runs before the settings are written, so a user configuration that can't be read stops
        // the call with nothing changed. Only the names are used, so the `true` for coverage has
        // no effect on the result.
        for (auto& server :
             ClaudeCodeServers::servers(*userServerParts(JSONConfigFile{userConfigurationFile()}), true))
            names.push_back(std::move(server.name));
    } catch (const ConfigProblem& problem) {
        throw AgentConfigError::unreadable(userConfigurationFile(), problem.reason());
    }

    json updated;
    try {
        updated = ClaudeCodeHookConfig::installing(settings, paths.shim());
    } catch (const ConfigProblem& problem) {
        throw AgentConfigError::unreadable(settingsFile(), problem.reason());
    }
    settingsConfig.write(updated, paths.configBackup(settingsFile(), AgentTool::claudeCode));
    return names;
}

void ClaudeCodeAdapter::turnOff() const {
    const JSONConfigFile settingsConfig{settingsFile()};
    const auto settings = settingsConfig.read();
    // Without a settings file there is no hook to remove, and none is created, unlike in turnOn().
    if (!settings)
        return;
    ClaudeCodeHookConfig::Removal removal;
    try {
        removal = ClaudeCodeHookConfig::removing(*settings);
    } catch (const ConfigProblem& problem) {
        throw AgentConfigError::unreadable(settingsFile(), problem.reason());
    }
    // Turning off a second time removes nothing and so doesn't write the file.
    if (removal.removed)
        settingsConfig.write(removal.settings, paths.configBackup(settingsFile(), AgentTool::claudeCode));
}

} // namespace corvelle
