#pragma once

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace corvelle {

// The messaging servers of the coding tool's user configuration (~/.claude.json), top level
// first, then each project's; read only.
struct ClaudeCodeServers {
    // Each server name counts once, at its first place. Throws ConfigProblem.
    static std::vector<ConfiguredServer> servers(const nlohmann::json& userConfiguration, bool hookIsOn);
};

// The pre-tool-use hook that runs the launcher before every MCP tool call.
struct ClaudeCodeHookConfig {
    // Whether any hook group holds a launcher hook. Throws ConfigProblem.
    static bool isInstalled(const nlohmann::json& settings);
    static nlohmann::json group(const std::filesystem::path& shim);
    // The settings with the group appended after the existing ones; unchanged when a launcher
    // hook is already there. Throws ConfigProblem.
    static nlohmann::json installing(const nlohmann::json& settings, const std::filesystem::path& shim);

    struct Removal {
        nlohmann::json settings;
        bool removed = false;
    };
    // The settings without any launcher hook; other hooks and groups stay. Throws ConfigProblem.
    static Removal removing(const nlohmann::json& settings);

    // The command text of a hook the launcher runs: its first word names the agent tool and
    // its second is "hook", however it was written.
    static bool isLauncherHook(const nlohmann::json& hook);
    static std::string command(const std::filesystem::path& shim);
};

// The coding tool is covered by one hook in ~/.claude/settings.json instead of wrapped servers.
class ClaudeCodeAdapter : public AgentToolAdapter {
public:
    explicit ClaudeCodeAdapter(AgentPaths paths) : paths(std::move(paths)) {}

    AgentToolState state() const override;
    std::vector<std::string> turnOn() const override;
    void turnOff() const override;

    std::filesystem::path userConfigurationFile() const { return paths.home / ".claude.json"; }
    std::filesystem::path settingsFile() const { return paths.home / ".claude/settings.json"; }

    AgentPaths paths;
};

} // namespace corvelle
