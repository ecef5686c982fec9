/*
 * Finds the user's home folder and builds the set of locations from it. current() joins userHome
 * with the XDG variables and passes them to forHome, which drops unusable values. When HOME does
 * not help, the passwd text is read whole and then searched by homeInPasswd, which works on text
 * alone and touches no file.
 */
#include "CorvelleAgents/AgentPaths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle {

namespace {

// The text of a regular file, or nothing.
std::optional<std::string> regularFileText(const char* path) {
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO without a writer; fstat then
    // turns away what is not a regular file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        text.emplace();
        char chunk[16384];
        ssize_t count;
        while ((count = ::read(fd, chunk, sizeof chunk)) > 0 || (count < 0 && errno == EINTR))
            if (count > 0)
                text->append(chunk, static_cast<size_t>(count));
        // A failed read discards what was gathered, so a partial file is never taken for the
        // whole.
        if (count < 0)
            text.reset();
    }
    ::close(fd);
    return text;
}

std::filesystem::path absoluteOrNone(const char* value) {
    if (!value || value[0] != '/')
        return {};
    return value;
}

} // namespace

std::optional<std::filesystem::path> AgentPaths::userHome() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const auto passwd = regularFileText("/etc/passwd"))
        return homeInPasswd(*passwd, ::getuid());
    return std::nullopt;
}

std::optional<std::filesystem::path> AgentPaths::homeInPasswd(std::string_view passwd, uid_t user) {
    while (!passwd.empty()) {
        // Without a final newline find gives npos, and min brings that back to the end of the
        // text.
        const size_t end = std::min(passwd.find('\n'), passwd.size());
        std::string_view line = passwd.substr(0, end);
        passwd.remove_prefix(std::min(end + 1, passwd.size()));
        // name:password:uid:gid:comment:home:shell
        std::string_view fields[7];
        size_t count = 0;
        for (; count < 7 && !line.empty(); ++count) {
            const size_t colon = std::min(line.find(':'), line.size());
            fields[count] = line.substr(0, colon);
            line.remove_prefix(std::min(colon + 1, line.size()));
        }
        // Six fields are enough because an empty shell leaves nothing to split:
        // "ann:x:1000:1000::/home/ann:" stops at six. Text left over after seven fields means a
        // malformed line.
        if (count < 6 || !line.empty())
            continue;
        const std::string_view uid = fields[2];
        uid_t value = 0;
        const auto [parsed, error] = std::from_chars(uid.data(), uid.data() + uid.size(), value);
        // The number must fill the whole field, so "1000x" does not match user 1000.
        if (uid.empty() || error != std::errc() || parsed != uid.data() + uid.size() || value != user)
            continue;
        // The first matching entry decides: with no absolute home in it, later entries for the
        // same user are not tried.
        if (fields[5].empty() || fields[5].front() != '/')
            return std::nullopt;
        return std::filesystem::path(fields[5]);
    }
    return std::nullopt;
}

AgentPaths AgentPaths::current() {
    return forHome(userHome().value_or("/"), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CONFIG_HOME"));
}

AgentPaths AgentPaths::forHome(std::filesystem::path home, const char* xdgDataHome,
                               const char* xdgConfigHome) {
    return AgentPaths{std::move(home), absoluteOrNone(xdgDataHome), absoluteOrNone(xdgConfigHome)};
}

std::filesystem::path AgentPaths::configBackup(const std::filesystem::path& file, AgentTool tool) const {
    // For cursor and a file mcp.json the name is cursor-mcp.json, which keeps same-named files of
    // different tools apart.
    return configBackups() / (std::string(rawValue(tool)) + "-" + file.filename().string());
}

} // namespace corvelle
