#pragma once

#include "CorvelleAgents/AgentPaths.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvelle {

// The launcher script that AI tool configurations name instead of the agent tool inside the
// application, so that moving or deleting the application never breaks the user's tools.
struct AgentShim {
    static constexpr std::string_view executableName = "corvelle-agent";

    // The launcher's text for the agent tool at `agentBinary`.
    static std::string script(const std::filesystem::path& agentBinary);

    // Writes the launcher atomically to paths.shim() with mode 0755, every time (a moved
    // application is picked up). Throws std::filesystem::filesystem_error.
    static void install(const std::filesystem::path& agentBinary, const AgentPaths& paths);

    // Whether a program path names the agent tool or its launcher: its last path component,
    // trailing slashes ignored, is executableName. Its folder is not checked.
    static bool isAgentExecutable(std::string_view path);

    // A text that the shell reads back as exactly `text`, as one word.
    static std::string singleQuoted(std::string_view text);
};

} // namespace corvelle
