/*
 * Hides interrupted calls and non-blocking descriptors behind loops that retry or wait in poll,
 * and cuts what is read into lines. Both next and nextLines go through take, which searches the
 * buffered bytes and calls readMore until a line feed or the end of input turns up. Views from
 * take point into the reader's buffer, which a later readMore may shift or reallocate, so next
 * copies its line.
 */
#include "CorvelleAgents/Proxy/LineIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvelle {

namespace {

// Whether a call that failed with `error` is to be made again once the descriptor is ready. On a
// blocking descriptor EAGAIN means that a time-out set on it ran out: a failure.
bool waitsForReady(int error, int descriptor, short events) {
    if (error != EAGAIN && error != EWOULDBLOCK)
        return false;
    // The flag belongs to the open file description, which other processes can share and change,
    // so it is asked for at each failure.
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && waitUntilReady(descriptor, events);
}

} // namespace

size_t readSome(int descriptor, char* into, size_t size) {
    for (;;) {
        const ssize_t count = ::read(descriptor, into, size);
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR && !waitsForReady(errno, descriptor, POLLIN))
            return 0;
    }
}

LineReader::LineReader(int descriptor) : descriptor_(descriptor) {}

LineReader::LineReader(Source& source) : source_(&source) {}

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
        // Bytes already searched in vain are skipped, so a line that spans many reads is not
        // scanned from its start after each one.
        const size_t from = std::max(start_, searched_);
        const void* feed = nullptr;
        if (from < used_)
            feed = allLines ? ::memrchr(buffer_.data() + from, '\n', used_ - from)
                            : std::memchr(buffer_.data() + from, '\n', used_ - from);
        if (feed) {
            // With "ab\ncd\ne" buffered from 0, allLines finds the feed at 5 and gives out 6
            // bytes, leaving "e"; without it the feed at 2 gives out 3.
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
    if (start_ > 0 && (start_ == used_ || buffer_.size() - used_ < largestRead)) {
        if (start_ < used_)
            std::memmove(buffer_.data(), buffer_.data() + start_, used_ - start_);
        // The offsets drop by the bytes discarded and position_ grows by as many, which keeps
        // positionOf right: with start_ 10 and used_ 14, used_ becomes 4 and position_ gains 10.
        used_ -= start_;
        searched_ -= std::min(searched_, start_);
        position_ += start_;
        start_ = 0;
    }
    // The first call makes the buffer 524288 bytes; an unfinished line of 300000 bytes at the
    // front later needs 562144.
    if (buffer_.size() < used_ + largestRead)
        buffer_.resize(std::max(used_ + largestRead, bufferSize));
    char* into = buffer_.data() + used_;
    const size_t count = source_ ? source_->read(into, largestRead) : readSome(descriptor_, into, chunkSize);
    used_ += count;
    isAtEnd_ = count == 0;
}

bool DescriptorWriter::writeAll(std::string_view data) {
    while (!data.empty()) {
        ssize_t count = kind_ == Kind::other ? ::write(descriptor_, data.data(), data.size())
                                             : ::send(descriptor_, data.data(), data.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // The failed send took no bytes, so the same data goes out again through write.
            if (kind_ == Kind::unknown && errno == ENOTSOCK) {
                kind_ = Kind::other;
                continue;
            }
            if (waitsForReady(errno, descriptor_, POLLOUT))
                continue;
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

bool waitUntilReady(int descriptor, short events) {
    pollfd ready{descriptor, events, 0};
    for (;;) {
        const int count = ::poll(&ready, 1, -1);
        // A hang-up or error also counts as ready, and the caller's repeated call then meets it; a
        // descriptor that is not open would never become ready.
        if (count > 0)
            return (ready.revents & POLLNVAL) == 0;
        if (count < 0 && errno != EINTR)
            return false;
    }
}

} // namespace corvelle
