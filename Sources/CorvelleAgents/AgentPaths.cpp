#include "CorvelleAgents/AgentPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace corvelle {

namespace {

std::filesystem::path userHome() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path absoluteOrNone(const char* value) {
    if (!value || value[0] != '/')
        return {};
    return value;
}

} // namespace

AgentPaths AgentPaths::current() {
    return forHome(userHome(), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CONFIG_HOME"));
}

AgentPaths AgentPaths::forHome(std::filesystem::path home, const char* xdgDataHome,
                               const char* xdgConfigHome) {
    return AgentPaths{std::move(home), absoluteOrNone(xdgDataHome), absoluteOrNone(xdgConfigHome)};
}

std::filesystem::path AgentPaths::configBackup(const std::filesystem::path& file, AgentTool tool) const {
    return configBackups() / (std::string(rawValue(tool)) + "-" + file.filename().string());
}

} // namespace corvelle
