#include "CorvelleAgents/Config/JSONConfigFile.h"

#include "CorvelleAgents/System/AtomicFile.h"
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace corvelle {

namespace fs = std::filesystem;

AgentConfigError::AgentConfigError(fs::path file, std::string reason)
    : std::runtime_error("Corvelle can't read " + file.string() + ": " + reason), file_(std::move(file)),
      reason_(std::move(reason)) {}

namespace {

std::error_code lastError() {
    return {errno ? errno : EIO, std::generic_category()};
}

[[noreturn]] void fail(const char* what, const fs::path& path, std::error_code error) {
    throw fs::filesystem_error(what, path, error);
}

// The whole file, or the errno of the failure.
std::string readAll(const fs::path& path) {
    ScopedDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        fail("open", path, lastError());
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path, lastError());
        }
        if (got == 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    return bytes;
}

enum class Presence { missing, present };

// Existence through links. Only "no such file" counts as missing: any other failure to look
// (a folder we may not search, a link loop) must not be mistaken for a free place to write.
Presence presence(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return Presence::present;
    if (errno == ENOENT || errno == ENOTDIR)
        return Presence::missing;
    fail("stat", path, lastError());
}

// The file a chain of links ends at, with links in its folders resolved too. A dangling link
// resolves to its missing target, so writing creates the target and the link stays a link.
fs::path resolvingLinks(const fs::path& path) {
    fs::path current = fs::absolute(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            break;
        fs::path target = fs::read_symlink(current);
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return fs::weakly_canonical(current);
}

void createPrivateFolder(const fs::path& folder) {
    fs::create_directories(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the folder must stay usable by its owner.
        if (::chmod(folder.c_str(), 0700) != 0)
            fail("chmod", folder, lastError());
    } else if (errno != EEXIST) {
        fail("mkdir", folder, lastError());
    } else if (!fs::is_directory(folder)) {
        fail("mkdir", folder, std::make_error_code(std::errc::not_a_directory));
    }
}

void appendPretty(const nlohmann::json& value, std::string& out, size_t indent) {
    using Kind = nlohmann::json::value_t;
    if (value.type() == Kind::object && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ",\n";
            first = false;
            out.append(indent + 2, ' ');
            out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
            out += " : ";
            appendPretty(member, out, indent + 2);
        }
        out += '\n';
        out.append(indent, ' ');
        out += '}';
    } else if (value.type() == Kind::array && !value.empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ",\n";
            first = false;
            out.append(indent + 2, ' ');
            appendPretty(element, out, indent + 2);
        }
        out += '\n';
        out.append(indent, ' ');
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    }
}

} // namespace

std::optional<nlohmann::json> JSONConfigFile::read() const {
    std::string bytes;
    try {
        if (presence(path) == Presence::missing)
            return std::nullopt;
        bytes = readAll(path);
    } catch (const fs::filesystem_error& error) {
        throw AgentConfigError::unreadable(path, error.code().message() + ".");
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception&) {
        throw AgentConfigError::unreadable(path, std::string(notPlainJSONReason));
    }
    if (!document.is_object())
        throw AgentConfigError::unreadable(path, std::string(topLevelNotObjectReason));
    return document;
}

void JSONConfigFile::write(const nlohmann::json& document, const fs::path& backup) const {
    const fs::path target = resolvingLinks(path);
    unsigned permissions = 0644;
    if (presence(target) == Presence::present) {
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0)
            fail("stat", target, lastError());
        permissions = info.st_mode & 07777;
        // Never replaced: the backup keeps the file as it was before the first change.
        std::error_code error;
        if (!fs::exists(fs::symlink_status(backup, error))) {
            createPrivateFolder(backup.parent_path());
            AtomicFile::write(readAll(target), backup, permissions);
        }
    }
    AtomicFile::write(serialize(document), target, permissions);
}

std::string JSONConfigFile::serialize(const nlohmann::json& document) {
    std::string text;
    try {
        appendPretty(document, text, 0);
    } catch (const nlohmann::json::type_error& error) {
        throw fs::filesystem_error(error.what(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    text += '\n';
    return text;
}

} // namespace corvelle
