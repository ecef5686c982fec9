#include "CorvelleAgents/AgentPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvelle {

AgentPaths AgentPaths::current() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return AgentPaths{home};
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return AgentPaths{entry->pw_dir};
    return AgentPaths{"/"};
}

} // namespace corvelle
