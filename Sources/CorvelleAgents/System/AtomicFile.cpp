#include "CorvelleAgents/System/AtomicFile.h"

#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

void syncFolder(const fs::path& folder) {
    // The rename has already replaced the file; a folder that cannot be flushed (some file
    // systems refuse) is no reason to report the write as failed.
    ScopedDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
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

} // namespace corvelle
