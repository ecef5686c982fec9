#include "CorvelleAgents/Proxy/LineIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corvelle {

std::optional<std::string> LineReader::next() {
    for (;;) {
        if (size_t end = buffer_.find('\n', std::max(start_, searched_)); end != std::string::npos) {
            std::string line = buffer_.substr(start_, end + 1 - start_);
            start_ = end + 1;
            return line;
        }
        searched_ = buffer_.size();
        if (isAtEnd_)
            break;
        readMore();
    }
    if (start_ == buffer_.size())
        return std::nullopt;
    std::string rest = buffer_.substr(start_);
    start_ = searched_ = 0;
    buffer_.clear();
    return rest;
}

std::optional<std::string_view> LineReader::nextLines() {
    for (;;) {
        const size_t from = std::max(start_, searched_);
        const void* last =
            from < buffer_.size() ? ::memrchr(buffer_.data() + from, '\n', buffer_.size() - from) : nullptr;
        if (last) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(last) - buffer_.data()) + 1;
            const std::string_view lines(buffer_.data() + start_, end - start_);
            start_ = searched_ = end;
            return lines;
        }
        searched_ = buffer_.size();
        if (isAtEnd_)
            break;
        readMore();
    }
    if (start_ == buffer_.size())
        return std::nullopt;
    const std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
    start_ = searched_ = buffer_.size();
    return rest;
}

void LineReader::readMore() {
    // What was given out goes; an unfinished line moves to the front once per read.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        searched_ -= std::min(searched_, start_);
        start_ = 0;
    }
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

bool DescriptorWriter::writeAll(std::string_view data) {
    while (!data.empty()) {
        ssize_t count = kind_ == Kind::other ? ::write(descriptor_, data.data(), data.size())
                                             : ::send(descriptor_, data.data(), data.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (kind_ == Kind::unknown && errno == ENOTSOCK) {
                kind_ = Kind::other;
                continue;
            }
            return false;
        }
        if (kind_ == Kind::unknown)
            kind_ = Kind::socket;
        data.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

bool writeAll(std::string_view data, int descriptor) {
    return DescriptorWriter(descriptor).writeAll(data);
}

} // namespace corvelle
