#pragma once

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

    bool operator==(const AgentPaths&) const = default;
};

} // namespace corvelle
