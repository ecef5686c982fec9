#pragma once

#include "CorvelleAgents/AgentTool.h"

#include <filesystem>

namespace corvelle {

// Every location of the agent integration, derived from one home folder on each read.
// Reading a location touches no file; the writers create their folders.
struct AgentPaths {
    std::filesystem::path home;

    // The current user's home folder ($HOME, else the password database), computed on each call.
    static AgentPaths current();

    std::filesystem::path support() const { return home / "Library/Application Support/Corvelle"; }
    std::filesystem::path shim() const { return support() / "bin/corvelle-agent"; }
    std::filesystem::path configBackups() const { return support() / "config-backups"; }
    std::filesystem::path socket() const { return support() / "agent.sock"; }
    std::filesystem::path messageLog() const { return support() / "agent-messages.json"; }

    // Where the one-time backup of a tool's configuration file goes: "<tool>-<file name>" in
    // configBackups, named after the file as given, not after a link's target.
    std::filesystem::path configBackup(const std::filesystem::path& file, AgentTool tool) const;

    bool operator==(const AgentPaths&) const = default;
};

} // namespace corvelle
