#include "CorvelleAgents/Proxy/LineIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corvelle {

namespace {

// Reads up to `size` bytes; 0 at the end of input, on a read error and for size 0.
size_t readSome(int descriptor, char* into, size_t size) {
    ssize_t count;
    do {
        count = ::read(descriptor, into, size);
    } while (count < 0 && errno == EINTR);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Reads exactly `size` bytes that are known to be waiting.
void readWaiting(int descriptor, char* into, size_t size) {
    while (size > 0) {
        const size_t count = readSome(descriptor, into, std::min(size, LineReader::chunkSize));
        if (count == 0)
            return;
        into += count;
        size -= count;
    }
}

} // namespace

// A pipe of the reader's own, for reading the bytes waiting in another pipe without taking
// them: tee duplicates them into it (sharing the pipe's pages, copying no bytes) and the
// duplicate is read. The bytes can then be moved on from the source by splice, again without
// being copied, or dropped there.
class PipeTap {
public:
    PipeTap() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        out_ = ends[0];
        in_ = ends[1];
        // Room for a read and an unfinished line before it; a smaller pipe only means shorter
        // reads.
        ::fcntl(in_, F_SETPIPE_SZ, static_cast<int>(2 * LineReader::passSize));
    }
    ~PipeTap() {
        for (int fd : {out_, in_, null_})
            if (fd >= 0)
                ::close(fd);
    }
    PipeTap(const PipeTap&) = delete;
    PipeTap& operator=(const PipeTap&) = delete;

    // Duplicates up to `size` bytes from the front of `source`, waiting for some: how many, 0 at
    // the end of input (or on an error), nothing where either end is no pipe.
    std::optional<size_t> duplicate(int source, size_t size) {
        if (in_ < 0)
            return std::nullopt;
        for (;;) {
            const ssize_t count = ::tee(source, in_, size, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EINVAL)
                return std::nullopt;
            return count > 0 ? static_cast<size_t>(count) : 0;
        }
    }

    // The `size` bytes duplicate() just gave.
    void readDuplicate(char* into, size_t size) {
        readWaiting(out_, into, size);
    }

    // Moves `size` bytes waiting in `source` to `destination`: how many it could (fewer where
    // the destination takes no spliced pages, or is gone).
    static size_t move(int source, int destination, size_t size) {
        size_t moved = 0;
        while (moved < size) {
            const ssize_t count = ::splice(source, nullptr, destination, nullptr, size - moved, SPLICE_F_MOVE);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            moved += static_cast<size_t>(count);
        }
        return moved;
    }

    // Takes the `size` bytes waiting in `source` and drops them; `sameBytes` holds a copy of
    // them, which is read over when they cannot be dropped unread.
    void drop(int source, char* sameBytes, size_t size) {
        const size_t dropped = moveToNull(source, size);
        readWaiting(source, sameBytes + dropped, size - dropped);
    }

    // Drops the first `size` bytes of the duplicate, reading them into `scratch` (of
    // `scratchSize` bytes) when they cannot be dropped unread.
    void skipDuplicate(size_t size, char* scratch, size_t scratchSize) {
        size -= moveToNull(out_, size);
        while (size > 0) {
            const size_t count = std::min(size, scratchSize);
            readWaiting(out_, scratch, count);
            size -= count;
        }
    }

private:
    size_t moveToNull(int source, size_t size) {
        if (null_ == -1)
            null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        return null_ >= 0 ? move(source, null_, size) : 0;
    }

    int out_ = -1;
    int in_ = -1;
    int null_ = -1;
};

LineReader::LineReader(int descriptor, Mode mode)
    : descriptor_(descriptor), mode_(mode == Mode::passAll ? Mode::take : mode) {
    if (mode_ == Mode::choose)
        tap_ = std::make_unique<PipeTap>();
}

LineReader::LineReader(int descriptor, DescriptorWriter& destination)
    : descriptor_(descriptor), mode_(Mode::passAll), destination_(&destination),
      tap_(std::make_unique<PipeTap>()) {}

LineReader::~LineReader() = default;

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
    // Bytes given out and never passed on or over are dropped.
    takeWaiting(start_);
    // What was given out goes once the room for the next read runs short: an unfinished line
    // moves to the front once every few reads, not after each.
    if (start_ > 0 && (start_ == used_ || buffer_.size() - used_ < passSize)) {
        if (start_ < used_)
            std::memmove(buffer_.data(), buffer_.data() + start_, used_ - start_);
        used_ -= start_;
        searched_ -= std::min(searched_, start_);
        waiting_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() < used_ + passSize)
        buffer_.resize(std::max(used_ + passSize, bufferSize));
    char* into = buffer_.data() + used_;
    while (tap_) {
        // An unfinished line read before still waits in a chosen descriptor, and is read again
        // with the bytes behind it.
        const size_t known = used_ - waiting_;
        const auto count = tap_->duplicate(descriptor_, known + passSize);
        if (!count) {
            tap_.reset();
            break;
        }
        if (*count == 0) {
            isAtEnd_ = true;
            return;
        }
        if (known > 0 && *count <= known) {
            // Nothing new behind it (the writer may wait for room): take it and wait for more.
            tap_->skipDuplicate(*count, into, passSize);
            takeWaiting(used_);
            continue;
        }
        const size_t fresh = *count - known;
        if (known > 0)
            tap_->skipDuplicate(known, into, passSize);
        // Passed on first, so the destination never waits for this process to read.
        const size_t moved =
            mode_ == Mode::passAll && canMove_ ? PipeTap::move(descriptor_, destination_->descriptor(), fresh) : 0;
        tap_->readDuplicate(into, fresh);
        if (mode_ == Mode::passAll && moved < fresh) {
            // Taken from the source unread, they are the same bytes as the duplicate's.
            canMove_ = false;
            readWaiting(descriptor_, into + moved, fresh - moved);
            destination_->writeAll(std::string_view(into + moved, fresh - moved));
        }
        used_ += fresh;
        if (mode_ != Mode::choose)
            waiting_ = used_;
        return;
    }
    const size_t count = readSome(descriptor_, into, chunkSize);
    if (mode_ == Mode::passAll)
        destination_->writeAll(std::string_view(into, count));
    used_ += count;
    waiting_ = used_;
    isAtEnd_ = count == 0;
}

bool LineReader::passOn(std::string_view bytes, DescriptorWriter& destination) {
    if (bytes.empty())
        return true;
    if (mode_ != Mode::choose)
        return destination.writeAll(bytes);
    const auto begin = static_cast<size_t>(bytes.data() - buffer_.data());
    const size_t end = begin + bytes.size();
    bool written = true;
    // Bytes already taken from the descriptor are written from the buffer.
    if (begin < waiting_)
        written = destination.writeAll(bytes.substr(0, std::min(end, waiting_) - begin));
    if (end > waiting_) {
        takeWaiting(begin);
        if (canMove_)
            waiting_ += PipeTap::move(descriptor_, destination.descriptor(), end - waiting_);
        if (waiting_ < end) {
            canMove_ = false;
            readWaiting(descriptor_, buffer_.data() + waiting_, end - waiting_);
            written = destination.writeAll(std::string_view(buffer_.data() + waiting_, end - waiting_)) && written;
            waiting_ = end;
        }
    }
    return written;
}

void LineReader::passOver(std::string_view bytes) {
    if (mode_ == Mode::choose && !bytes.empty())
        takeWaiting(static_cast<size_t>(bytes.data() - buffer_.data()) + bytes.size());
}

void LineReader::takeWaiting(size_t end) {
    if (end > waiting_) {
        tap_->drop(descriptor_, buffer_.data() + waiting_, end - waiting_);
        waiting_ = end;
    }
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
