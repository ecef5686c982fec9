#include "CorvelleAgents/Proxy/LineIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corvelle {

std::optional<std::string> LineReader::next() {
    if (auto line = take(false))
        return std::string(*line);
    return std::nullopt;
}

std::optional<std::string_view> LineReader::nextLines() {
    return take(true);
}

std::optional<std::string_view> LineReader::take(bool allLines) {
    for (;;) {
        const size_t from = std::max(start_, searched_);
        const void* feed = nullptr;
        if (from < used_)
            feed = allLines ? ::memrchr(buffer_.data() + from, '\n', used_ - from)
                            : std::memchr(buffer_.data() + from, '\n', used_ - from);
        if (feed) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(feed) - buffer_.data()) + 1;
            const std::string_view lines(buffer_.data() + start_, end - start_);
            start_ = searched_ = end;
            return lines;
        }
        searched_ = used_;
        if (isAtEnd_)
            break;
        readMore();
    }
    if (start_ == used_)
        return std::nullopt;
    const std::string_view rest(buffer_.data() + start_, used_ - start_);
    start_ = searched_ = used_;
    return rest;
}

void LineReader::readMore() {
    // What was given out goes once the room for the next read runs short: an unfinished line
    // moves to the front once every few reads, not after each.
    if (start_ > 0 && (start_ == used_ || buffer_.size() - used_ < chunkSize)) {
        if (start_ < used_)
            std::memmove(buffer_.data(), buffer_.data() + start_, used_ - start_);
        used_ -= start_;
        searched_ -= std::min(searched_, start_);
        start_ = 0;
    }
    if (buffer_.size() < used_ + chunkSize)
        buffer_.resize(std::max(used_ + chunkSize, bufferSize));
    ssize_t count;
    do {
        count = ::read(descriptor_, buffer_.data() + used_, chunkSize);
    } while (count < 0 && errno == EINTR);
    if (count > 0)
        used_ += static_cast<size_t>(count);
    else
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
