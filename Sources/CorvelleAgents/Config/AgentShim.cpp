/*
 * Writes a small shell script that replaces itself with the agent binary when that is executable.
 * Otherwise it runs the wrapped server's command for "proxy" and exits with 0 for other calls. The
 * binary's path enters the script through singleQuoted(), and isAgentExecutable() later recognises
 * the launcher in a configuration by its file name.
 */
#include "CorvelleAgents/Config/AgentShim.h"

#include "CorvelleAgents/System/AtomicFile.h"

namespace corvelle {

bool AgentShim::isAgentExecutable(std::string_view path) {
    // Slashes go first, so that "/x/corvelle-agent/" doesn't end in an empty component. A path of
    // slashes alone becomes empty and doesn't match.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path == executableName;
}

std::string AgentShim::singleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// Example without the application: after the shift, the arguments "--name -- -- npx" have a "--"
// at 2, an even place, kept as `first`, and one at 3, an odd place, taken as `at`. Shifting by 3
// leaves "npx" to run.
std::string AgentShim::script(const std::filesystem::path& agentBinary) {
    // Without the application, a wrapped server must still start: its command follows the
    // "--" that ends the flag/value pairs. A "--" in a value's place (a server named "--") is
    // skipped, the same way the agent tool itself reads the list.
    return "#!/bin/sh\n"
           "# Corvelle agent launcher. AI tool configurations run this file, and Corvelle rewrites it each "
           "time\n"
           "# the app starts. Without Corvelle, MCP servers it wraps run directly and the hook does "
           "nothing.\n"
           "agent=" +
           singleQuoted(agentBinary.string()) +
           "\n"
           "if [ -x \"$agent\" ]; then\n"
           "  exec \"$agent\" \"$@\"\n"
           "fi\n"
           "if [ \"$1\" = \"proxy\" ]; then\n"
           "  shift\n"
           "  # Flags come in name/value pairs: a \"--\" where a value stands is the separator only\n"
           "  # when no \"--\" stands where a name does.\n"
           "  at= first= n=0\n"
           "  for arg do\n"
           "    n=$((n + 1))\n"
           "    if [ \"$arg\" = \"--\" ]; then\n"
           "      if [ $((n % 2)) -eq 1 ]; then at=$n; break; fi\n"
           "      [ -n \"$first\" ] || first=$n\n"
           "    fi\n"
           "  done\n"
           "  at=${at:-$first}\n"
           "  if [ -n \"$at\" ] && [ \"$at\" -lt \"$#\" ]; then\n"
           "    shift \"$at\"\n"
           "    exec \"$@\"\n"
           "  fi\n"
           "  echo \"corvelle-agent: no server command after --\" >&2\n"
           "  exit 1\n"
           "fi\n"
           "exit 0\n";
}

void AgentShim::install(const std::filesystem::path& agentBinary, const AgentPaths& paths) {
    AtomicFile::write(script(agentBinary), paths.shim(), 0755);
}

} // namespace corvelle
