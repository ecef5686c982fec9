#include "CorvelleAgents/AgentPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace corvelle {

AgentPaths AgentPaths::current() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return AgentPaths{home};
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return AgentPaths{entry->pw_dir};
    return AgentPaths{"/"};
}

std::filesystem::path AgentPaths::configBackup(const std::filesystem::path& file, AgentTool tool) const {
    return configBackups() / (std::string(rawValue(tool)) + "-" + file.filename().string());
}

} // namespace corvelle
