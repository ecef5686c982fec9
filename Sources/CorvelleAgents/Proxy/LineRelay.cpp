#include "CorvelleAgents/Proxy/LineRelay.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace corvelle {

namespace {

// Reads exactly `size` bytes that are known to be waiting, in one call where they can be.
void readWaiting(int descriptor, char* into, size_t size) {
    while (size > 0) {
        const size_t count = readSome(descriptor, into, size);
        if (count == 0)
            return;
        into += count;
        size -= count;
    }
}

// Moves up to `size` bytes waiting in `from` to `to`, waiting for room there: how many it could
// (fewer where `to` takes no moved bytes, or is gone).
size_t move(int from, int to, size_t size) {
    size_t moved = 0;
    while (moved < size) {
        const ssize_t count = ::splice(from, nullptr, to, nullptr, size - moved, SPLICE_F_MOVE);
        if (count > 0)
            moved += static_cast<size_t>(count);
        else if (count == 0 || (errno != EINTR && !(errno == EAGAIN && waitUntilReady(to, POLLOUT))))
            break;
    }
    return moved;
}

} // namespace

// Bytes pass through the relay in stream order; positions count the bytes of the stream before
// them. Those before `taken_` are out of the descriptor, those from `taken_` to `read_` were given
// to the reader and still wait in the descriptor, those after `read_` are yet to be read.
class LineRelay::Source final : public LineReader::Source {
public:
    Source(int descriptor, DescriptorWriter* destination)
        : descriptor_(descriptor), destination_(destination) {
        // A tap never holds more than its pipe can.
        const int sourceSize = ::fcntl(descriptor, F_GETPIPE_SZ);
        int ends[2];
        if (sourceSize <= 0 || ::pipe2(ends, O_CLOEXEC) != 0)
            return;
        tapOut_ = ends[0];
        tapIn_ = ends[1];
        ::fcntl(tapIn_, F_SETPIPE_SZ, std::min(sourceSize, tapSize));
    }
    ~Source() {
        for (int fd : {tapOut_, tapIn_, null_})
            if (fd >= 0)
                ::close(fd);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    size_t read(char* into, size_t room) override {
        while (tapIn_ >= 0) {
            // An unfinished line read before still waits in the descriptor, and is duplicated again
            // with the bytes behind it.
            const auto known = static_cast<size_t>(read_ - taken_);
            const auto count = duplicate(known + room);
            if (!count) {
                // Either end is no pipe: read from here on.
                take(read_);
                closeTap();
                break;
            }
            if (*count == 0)
                return 0;
            if (*count <= known) {
                // Nothing new behind it (the writer may wait for room): take it and wait for more.
                drop(tapOut_, *count);
                take(read_);
                continue;
            }
            const size_t fresh = *count - known;
            // Passed on first, so the destination never waits for this process to read.
            const size_t moved =
                destination_ && canMove_ ? move(descriptor_, destination_->descriptor(), fresh) : 0;
            readAfter(known, into, fresh);
            read_ += fresh;
            if (destination_) {
                taken_ += moved;
                if (moved < fresh) {
                    // Taken from the descriptor unread, they are the same bytes as the duplicate's.
                    canMove_ = false;
                    readWaiting(descriptor_, into + moved, fresh - moved);
                    destination_->writeAll(std::string_view(into + moved, fresh - moved));
                    taken_ = read_;
                }
            }
            return fresh;
        }
        const size_t count = readSome(descriptor_, into, std::min(room, LineReader::chunkSize));
        if (destination_)
            destination_->writeAll(std::string_view(into, count));
        taken_ = read_ += count;
        return count;
    }

    bool passOn(std::uint64_t position, std::string_view bytes, DescriptorWriter& destination) {
        const std::uint64_t end = position + bytes.size();
        bool written = true;
        // Bytes already out of the descriptor are written from the reader's copy.
        if (position < taken_)
            written =
                destination.writeAll(bytes.substr(0, static_cast<size_t>(std::min(end, taken_) - position)));
        if (end > taken_) {
            take(position);
            if (canMove_)
                taken_ += move(descriptor_, destination.descriptor(), static_cast<size_t>(end - taken_));
            if (taken_ < end) {
                canMove_ = false;
                const auto rest = bytes.substr(static_cast<size_t>(taken_ - position));
                take(end);
                written = destination.writeAll(rest) && written;
            }
        }
        return written;
    }

    // Drops the bytes before `end` that still wait in the descriptor.
    void take(std::uint64_t end) {
        if (end > taken_) {
            drop(descriptor_, static_cast<size_t>(end - taken_));
            taken_ = end;
        }
    }

private:
    // Duplicates up to `size` bytes from the front of the descriptor into the tap, waiting for
    // some: how many, 0 at the end of input (or on an error), nothing where either end is no pipe.
    std::optional<size_t> duplicate(size_t size) {
        for (;;) {
            const ssize_t count = ::tee(descriptor_, tapIn_, size, 0);
            if (count >= 0)
                return static_cast<size_t>(count);
            if (errno == EINTR || (errno == EAGAIN && waitUntilReady(descriptor_, POLLIN)))
                continue;
            if (errno == EINVAL)
                return std::nullopt;
            return 0;
        }
    }

    // Takes `size` bytes known to wait in `from` and drops them, unread where they can be.
    void drop(int from, size_t size) {
        if (null_ == -1)
            null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_ >= 0)
            size -= move(from, null_, size);
        if (size > 0)
            scratch_.resize(LineReader::chunkSize);
        while (size > 0) {
            const size_t count = std::min(size, scratch_.size());
            readWaiting(from, scratch_.data(), count);
            size -= count;
        }
    }

    // Reads `size` bytes from the tap after its first `skip` bytes, which it also holds (an
    // unfinished line duplicated again): a few are read over in the same call, more are dropped
    // unread first.
    void readAfter(size_t skip, char* into, size_t size) {
        if (skip > skipped_.size()) {
            drop(tapOut_, skip);
            skip = 0;
        }
        while (skip + size > 0) {
            iovec parts[2] = {{skipped_.data(), skip}, {into, size}};
            const ssize_t count = skip > 0 ? ::readv(tapOut_, parts, 2) : ::readv(tapOut_, parts + 1, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            const size_t read = static_cast<size_t>(count);
            const size_t skippedNow = std::min(read, skip);
            skip -= skippedNow;
            into += read - skippedNow;
            size -= read - skippedNow;
        }
    }

    void closeTap() {
        ::close(std::exchange(tapOut_, -1));
        ::close(std::exchange(tapIn_, -1));
    }

    int descriptor_;
    // Where every byte goes on as it is read; none for chosen lines.
    DescriptorWriter* destination_;
    // The relay's own pipe while the descriptor reads as one.
    int tapOut_ = -1;
    int tapIn_ = -1;
    int null_ = -1;
    std::string scratch_;
    // Read over where that costs less than a call to drop it.
    std::array<char, 4096> skipped_;
    std::uint64_t taken_ = 0;
    std::uint64_t read_ = 0;
    // Cleared once a destination took no moved bytes: they are written from then on.
    bool canMove_ = true;
};

LineRelay::LineRelay(int source) : source_(std::make_unique<Source>(source, nullptr)), reader_(*source_) {}

LineRelay::LineRelay(int source, DescriptorWriter& destination)
    : source_(std::make_unique<Source>(source, &destination)), reader_(*source_) {}

LineRelay::~LineRelay() = default;

std::optional<std::string_view> LineRelay::nextLines() {
    return reader_.nextLines();
}

bool LineRelay::passOn(std::string_view bytes, DescriptorWriter& destination) {
    return bytes.empty() || source_->passOn(reader_.positionOf(bytes), bytes, destination);
}

void LineRelay::passOver(std::string_view bytes) {
    if (!bytes.empty())
        source_->take(reader_.positionOf(bytes) + bytes.size());
}

} // namespace corvelle
