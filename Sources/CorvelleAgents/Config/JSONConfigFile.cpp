/*
 * Reads another program's JSON configuration file and writes a changed document back, keeping one
 * backup of its first state. Reading goes from raw bytes through a strict check to a parsed
 * object; a missing file gives nothing, while unreadable or unusable content becomes
 * AgentConfigError. Writing resolves links, makes the backup if there is none, then replaces the
 * target's content, and its failures surface as filesystem_error instead. The struct holds only
 * the path, so nothing is remembered between calls: a caller that wants to skip a second read has
 * to keep a FileIdentity and compare it.
 */
#include "CorvelleAgents/Config/JSONConfigFile.h"

#include "CorvelleAgents/Formats/StrictJSON.h"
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

// The base class is initialised before the members, so the message is built while `file` and
// `reason` still hold their text; only then are they moved.
AgentConfigError::AgentConfigError(fs::path file, std::string reason)
    : std::runtime_error("Corvelle can't read " + file.string() + ": " + reason), file_(std::move(file)),
      reason_(std::move(reason)) {}

namespace {

std::error_code lastError() {
    // EIO stands in for an errno of 0, because a zero code would read as success in the thrown
    // error.
    return {errno ? errno : EIO, std::generic_category()};
}

[[noreturn]] void fail(const char* what, const fs::path& path, std::error_code error) {
    throw fs::filesystem_error(what, path, error);
}

FileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The whole file into a buffer sized from the file (a file that grows meanwhile is read to
// its end), with the identity of what was read; throws on failure.
JSONConfigFile::Text readAll(const fs::path& path) {
    ScopedDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        fail("open", path, lastError());
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        fail("fstat", path, lastError());
    // Taken from the open descriptor, so it describes the file being read even if the path is
    // replaced meanwhile. It is taken before the first read, so a later change shows up as a
    // different identity.
    JSONConfigFile::Text text{{}, identityOf(info)};
    std::string& bytes = text.bytes;
    size_t used = 0;
    // The spare byte lets end of file show without growing the buffer: for 10 bytes the buffer has
    // 11, the first read fills 10 and the next returns 0. A reported size of 0 may still have
    // content, so that case starts with 64 KiB.
    bytes.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 65536);
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        ssize_t got = ::read(file.fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path, lastError());
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    bytes.resize(used);
    return text;
}

enum class Presence { missing, present };

// Existence through links. Only "no such file" counts as missing: any other failure to look
// (a folder we may not search, a link loop) must not be mistaken for a free place to write.
Presence presence(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return Presence::present;
    // ENOTDIR means a parent in the path is not a folder, so no file can exist there either.
    if (errno == ENOENT || errno == ENOTDIR)
        return Presence::missing;
    fail("stat", path, lastError());
}

// Only the last folder is made private; missing parents get default permissions. A folder that
// already exists keeps its mode, and a link to a folder is accepted because is_directory follows
// links.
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

// Recursive printer in which `indent` is the column of the closing bracket and members sit two
// further in. {"a":[1]} becomes "{", then "a" : [ at column 2, 1 at column 4, and the brackets
// back at 2 and 0. Empty containers fall through to dump and stay on one line as {} or [].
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

// The status change time also catches a rewrite of equal size whose modification time was set
// back. A mere chmod makes identities differ too, which costs one needless read but never hides a
// change.
bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::optional<JSONConfigFile::Text> JSONConfigFile::readText() const {
    try {
        if (presence(path) == Presence::missing)
            return std::nullopt;
        return readAll(path);
    } catch (const fs::filesystem_error& error) {
        // Only the system's message is passed on, since AgentConfigError puts the path in front
        // itself.
        throw AgentConfigError::unreadable(path, error.code().message() + ".");
    }
}

std::optional<FileIdentity> JSONConfigFile::identity() const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

// Validity is checked before the kind, so broken text is reported as not plain JSON whatever it
// starts with. The result is a view that owns nothing: the buffer behind `bytes` must outlive it.
std::string_view JSONConfigFile::checkedObject(std::string_view bytes) const {
    if (!StrictJSON::isValid(bytes))
        throw AgentConfigError::unreadable(path, std::string(notPlainJSONReason));
    const auto value = StrictJSON::trimmed(bytes);
    if (StrictJSON::kindOf(value) != StrictJSON::Kind::object)
        throw AgentConfigError::unreadable(path, std::string(topLevelNotObjectReason));
    return value;
}

nlohmann::json JSONConfigFile::document(std::string_view bytes) const {
    checkedObject(bytes);
    // With exceptions turned off, a parse failure comes back as a discarded value, which the next
    // check turns into the same error as the strict check.
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded())
        throw AgentConfigError::unreadable(path, std::string(notPlainJSONReason));
    return document;
}

std::optional<nlohmann::json> JSONConfigFile::read() const {
    auto text = readText();
    if (!text)
        return std::nullopt;
    return document(text->bytes);
}

// The backup comes before the write, so a failure while making it leaves the configuration
// untouched.
void JSONConfigFile::write(const nlohmann::json& document, const fs::path& backup) const {
    const fs::path target = AtomicFile::resolvingLinks(path);
    unsigned permissions = 0644;
    if (presence(target) == Presence::present) {
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0)
            fail("stat", target, lastError());
        // Drops the file type and keeps the permission bits: 0100600 becomes 0600. The backup gets
        // the same bits, so it is no more open than the original.
        permissions = info.st_mode & 07777;
        // Never replaced: the backup keeps the file as it was before the first change.
        std::error_code error;
        // symlink_status doesn't follow links, so even a dangling link at the backup path counts
        // as an existing backup.
        if (!fs::exists(fs::symlink_status(backup, error))) {
            createPrivateFolder(backup.parent_path());
            AtomicFile::write(readAll(target).bytes, backup, permissions);
        }
    }
    // The text is complete before AtomicFile::write is entered, so a document that can't be
    // serialized never reaches the target.
    AtomicFile::write(serialize(document), target, permissions);
}

std::string JSONConfigFile::serialize(const nlohmann::json& document) {
    std::string text;
    try {
        appendPretty(document, text, 0);
    } catch (const nlohmann::json::type_error& error) {
        // Strict dumping throws type_error on invalid UTF-8; converting it leaves callers of write
        // one exception type to handle.
        throw fs::filesystem_error(error.what(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    text += '\n';
    return text;
}

} // namespace corvelle
