/*
 * Finds pipes through the links in /proc/<pid>/fd, whose targets read like pipe:[4021], and asks
 * the kernel for each one's buffer size. ownPipeCapacity() runs the same scan on both processes
 * and tells pipes apart by that number.
 */
#include "Support/HeldPipes.h"

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace corvelle::testing {

std::vector<HeldPipe> pipesHeldBy(pid_t pid) {
    std::vector<HeldPipe> pipes;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // With error passed, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (unreadable || !target.starts_with("pipe:["))
            continue;
        // A reading end of its own: neither blocks nor disturbs the process's ends.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
        ::close(fd);
        if (capacity > 0)
            pipes.push_back({std::stoi(entry.path().filename().string()),
                             static_cast<ino_t>(std::stoull(target.substr(6))),
                             static_cast<size_t>(capacity)});
    }
    return pipes;
}

size_t ownPipeCapacity(pid_t pid) {
    // Starts with the caller's pipes, so insert() succeeds just for a pipe neither shared nor
    // already added: two ends of one 65536-byte pipe add 65536.
    std::set<ino_t> counted;
    for (const auto& pipe : pipesHeldBy(::getpid()))
        counted.insert(pipe.pipe);
    size_t capacity = 0;
    for (const auto& pipe : pipesHeldBy(pid))
        if (counted.insert(pipe.pipe).second)
            capacity += pipe.capacity;
    return capacity;
}

} // namespace corvelle::testing
