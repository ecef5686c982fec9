#include "CorvelleAgents/Proxy/LineRelay.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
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

// Every byte of the source, passed on to the destination before the reader gets it.
class LineRelay::Tap final : public LineReader::Source {
public:
    Tap(int descriptor, DescriptorWriter& destination) : descriptor_(descriptor), destination_(destination) {
        // A tap never holds more than its pipe can.
        const int sourceSize = ::fcntl(descriptor, F_GETPIPE_SZ);
        int ends[2];
        if (sourceSize <= 0 || ::pipe2(ends, O_CLOEXEC) != 0)
            return;
        tapOut_ = ends[0];
        tapIn_ = ends[1];
        ::fcntl(tapIn_, F_SETPIPE_SZ, std::min(sourceSize, tapSize));
    }
    ~Tap() { closeTap(); }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    size_t read(char* into, size_t room) override {
        if (tapIn_ >= 0) {
            if (const auto count = duplicate(room)) {
                if (*count == 0)
                    return 0;
                // Passed on first, so the destination never waits for this process to read.
                const size_t moved = move(descriptor_, destination_.descriptor(), *count);
                readWaiting(tapOut_, into, *count);
                if (moved < *count) {
                    // The destination takes no moved bytes: the rest, the same bytes as the
                    // duplicate's, are taken from the source unread and written, and so is
                    // everything from here on.
                    readWaiting(descriptor_, into + moved, *count - moved);
                    destination_.writeAll(std::string_view(into + moved, *count - moved));
                    closeTap();
                }
                return *count;
            }
            // Either end is no pipe.
            closeTap();
        }
        const size_t count = readSome(descriptor_, into, std::min(room, LineReader::chunkSize));
        destination_.writeAll(std::string_view(into, count));
        return count;
    }

private:
    // Duplicates up to `size` bytes from the front of the source into the tap, waiting for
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

    void closeTap() {
        for (int fd : {std::exchange(tapOut_, -1), std::exchange(tapIn_, -1)})
            if (fd >= 0)
                ::close(fd);
    }

    int descriptor_;
    DescriptorWriter& destination_;
    // The relay's own pipe while the source reads as one and the destination takes moved bytes.
    int tapOut_ = -1;
    int tapIn_ = -1;
};

LineRelay::LineRelay(int source, DescriptorWriter& destination)
    : tap_(std::make_unique<Tap>(source, destination)), reader_(*tap_) {}

LineRelay::~LineRelay() = default;

std::optional<std::string_view> LineRelay::nextLines() {
    return reader_.nextLines();
}

} // namespace corvelle
