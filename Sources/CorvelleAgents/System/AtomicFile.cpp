#include "CorvelleAgents/System/AtomicFile.h"

#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <array>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace corvelle {

namespace fs = std::filesystem;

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

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 upper-case hexadecimal digits, as randomUUID() writes them.
bool isUUID(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isUpperHex(text[i]))
            return false;
    }
    return true;
}

// Removes one leftover temporary file when it is certainly abandoned: a regular file of ours,
// unchanged for staleAfter, that no writer holds locked. A live writer locks its file right after
// creating it and keeps the lock until the rename, so the age only covers that first instant.
void removeIfAbandoned(int folder, const char* name) {
    ScopedDescriptor file{::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - info.st_mtim.tv_sec < AtomicFile::staleAfter.count())
        return;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return; // a write in progress, or a file system without locks: leave it
    // Still the same file under that name (not replaced since we opened it).
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != info.st_dev ||
        named.st_ino != info.st_ino)
        return;
    ::unlinkat(folder, name, 0);
}

// Failures only mean that leftovers stay for a later write.
void removeStaleTemporaries(const fs::path& folder, std::string_view target) {
    ScopedDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return;
    const int listed = ::dup(dir.fd);
    if (listed < 0)
        return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(entries))
        if (AtomicFile::isTemporaryName(entry->d_name, target))
            candidates.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const auto& name : candidates)
        removeIfAbandoned(dir.fd, name.c_str());
}

void syncFolder(const fs::path& folder) {
    // The rename has already replaced the file; a folder that cannot be flushed (some file
    // systems refuse) is no reason to report the write as failed.
    ScopedDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

} // namespace

fs::path AtomicFile::resolvingLinks(const fs::path& path) {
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

bool AtomicFile::isTemporaryName(std::string_view name, std::string_view target) {
    // "." + target + "." + UUID + ".tmp"
    constexpr std::string_view suffix = ".tmp";
    if (target.empty() || name.size() != 1 + target.size() + 1 + 36 + suffix.size())
        return false;
    return name[0] == '.' && name.substr(1, target.size()) == target && name[1 + target.size()] == '.' &&
           isUUID(name.substr(2 + target.size(), 36)) && name.ends_with(suffix);
}

void AtomicFile::write(std::string_view bytes, const fs::path& path, unsigned permissions) {
    const fs::path destination = resolvingLinks(path);
    const fs::path folder = destination.parent_path();
    fs::create_directories(folder);
    removeStaleTemporaries(folder, destination.filename().string());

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
    // Marks the write as in progress for other writers' clean-up; released when the file closes.
    // A file system without locks leaves only the age to protect it.
    ::flock(file.fd, LOCK_EX);

    auto abandon = [&](const char* step, const fs::path& failed) {
        std::error_code error = lastError();
        ::unlink(temporary.c_str());
        if (file.fd >= 0)
            ::close(file.release());
        fail(step, failed, error);
    };
    if (!writeAll(bytes, file.fd))
        abandon("write", temporary);
    if (::fchmod(file.fd, static_cast<mode_t>(permissions)) != 0)
        abandon("fchmod", temporary);
    if (::fsync(file.fd) != 0)
        abandon("fsync", temporary);
    // Renamed while still locked, so no clean-up can take it between the flush and the rename.
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        abandon("rename", destination);
    // The bytes are on disk and in place; a late close error changes nothing of that.
    ::close(file.release());
    syncFolder(folder);
}

} // namespace corvelle
