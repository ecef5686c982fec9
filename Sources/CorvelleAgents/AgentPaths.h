#pragma once

#include "CorvelleAgents/AgentTool.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace corvelle {

// Every location of Corvelle's own files and of the AI tools' files, derived from the home
// folder and the user's XDG base folders on each read. Reading a location touches no file;
// the writers create their folders.
struct AgentPaths {
    std::filesystem::path home;
    // $XDG_DATA_HOME and $XDG_CONFIG_HOME; empty stands for their defaults under home.
    std::filesystem::path dataHome{};
    std::filesystem::path configHome{};

    // The current user's locations: the home folder userHome finds ("/" where it finds none)
    // and the XDG variables, read on each call.
    static AgentPaths current();
    // $HOME, else the home folder of the user's entry in /etc/passwd; nothing when neither
    // names one. The file is read directly, never through the system's name services: the
    // statically linked corvelle-agent must load no module built for another C library.
    static std::optional<std::filesystem::path> userHome();
    // The absolute home folder of the first entry for `user` in the text of a passwd file.
    static std::optional<std::filesystem::path> homeInPasswd(std::string_view passwd, uid_t user);
    // The locations for a home and the values of XDG_DATA_HOME and XDG_CONFIG_HOME (null when
    // unset). A relative or empty value is ignored, as the XDG base directory rules say.
    static AgentPaths forHome(std::filesystem::path home, const char* xdgDataHome, const char* xdgConfigHome);

    // Where applications keep their data and their settings: ~/.local/share and ~/.config.
    std::filesystem::path dataFolder() const { return dataHome.empty() ? home / ".local/share" : dataHome; }
    std::filesystem::path configFolder() const { return configHome.empty() ? home / ".config" : configHome; }

    // Corvelle's own folder: the launcher, the socket, the configuration backups and the message log.
    std::filesystem::path support() const { return dataFolder() / "Corvelle"; }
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
