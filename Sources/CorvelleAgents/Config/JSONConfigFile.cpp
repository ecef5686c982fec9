#include "CorvelleAgents/Config/JSONConfigFile.h"

#include "CorvelleAgents/Proxy/LineIO.h"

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

std::string randomUUID() {
    std::array<unsigned char, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw fs::filesystem_error("getrandom", lastError());
        }
        filled += static_cast<size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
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

void syncFolder(const fs::path& folder) {
    // The rename has already replaced the file; a folder that cannot be flushed (some file
    // systems refuse) is no reason to report the write as failed.
    ScopedDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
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

void AtomicFile::write(std::string_view bytes, const fs::path& destination, unsigned permissions) {
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    fs::create_directories(folder);

    std::string name(".");
    name += destination.filename().string();
    name += '.';
    name += randomUUID();
    name += ".tmp";
    const fs::path temporary = folder / name;
    // Exclusive and private from the first byte: never someone else's file or link, never
    // readable by others while it holds a half-written secret.
    ScopedDescriptor file{
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        fail("open", temporary, lastError());

    auto abandon = [&](const char* step, const fs::path& path) {
        std::error_code error = lastError();
        if (file.fd >= 0)
            ::close(file.release());
        ::unlink(temporary.c_str());
        fail(step, path, error);
    };
    if (!writeAll(bytes, file.fd))
        abandon("write", temporary);
    if (::fchmod(file.fd, static_cast<mode_t>(permissions)) != 0)
        abandon("fchmod", temporary);
    if (::fsync(file.fd) != 0)
        abandon("fsync", temporary);
    if (::close(file.release()) != 0)
        abandon("close", temporary);
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        abandon("rename", destination);
    syncFolder(folder);
}

std::optional<nlohmann::json> JSONConfigFile::read() const {
    std::string bytes;
    try {
        if (presence(url) == Presence::missing)
            return std::nullopt;
        bytes = readAll(url);
    } catch (const fs::filesystem_error& error) {
        throw AgentConfigError::unreadable(url, error.code().message() + ".");
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception&) {
        throw AgentConfigError::unreadable(url, std::string(notPlainJSONReason));
    }
    if (!document.is_object())
        throw AgentConfigError::unreadable(url, std::string(topLevelNotObjectReason));
    return document;
}

void JSONConfigFile::write(const nlohmann::json& document, const fs::path& backup) const {
    const fs::path target = resolvingLinks(url);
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
