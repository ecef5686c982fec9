/*
 * Tests a Unix socket by really connecting and hanging up at once, so a listening server sees a
 * brief client that sends nothing.
 */
#pragma once

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvelle::testing {

// Whether something accepts connections on the Unix socket at `path`.
inline bool answers(const std::filesystem::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A socket file left behind without a listener refuses the connection, which gives false.
    const bool connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

} // namespace corvelle::testing
