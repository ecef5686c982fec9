#include "CorvelleAgents/Proxy/LineIO.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corvelle {

std::optional<std::string> LineReader::next() {
    for (;;) {
        if (size_t end = buffer_.find('\n', searched_); end != std::string::npos) {
            std::string line = buffer_.substr(0, end + 1);
            buffer_.erase(0, end + 1);
            searched_ = 0;
            return line;
        }
        searched_ = buffer_.size();
        if (isAtEnd_)
            break;
        readMore();
    }
    if (buffer_.empty())
        return std::nullopt;
    searched_ = 0;
    return std::exchange(buffer_, {});
}

void LineReader::readMore() {
    const size_t old = buffer_.size();
    buffer_.resize(old + chunkSize);
    ssize_t count;
    do {
        count = ::read(descriptor_, buffer_.data() + old, chunkSize);
    } while (count < 0 && errno == EINTR);
    buffer_.resize(old + (count > 0 ? static_cast<size_t>(count) : 0));
    if (count <= 0)
        isAtEnd_ = true;
}

bool writeAll(std::string_view data, int descriptor) {
    // send() with MSG_NOSIGNAL keeps a vanished socket peer from raising SIGPIPE; other
    // descriptors (pipes, files) take plain writes.
    bool isSocket = true;
    while (!data.empty()) {
        ssize_t count = isSocket ? ::send(descriptor, data.data(), data.size(), MSG_NOSIGNAL)
                                 : ::write(descriptor, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (isSocket && errno == ENOTSOCK) {
                isSocket = false;
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

} // namespace corvelle
