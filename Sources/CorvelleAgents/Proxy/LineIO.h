#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelle {

// Cuts a stream of bytes into lines. Lines have no length limit. The bytes come from plain
// reads of a descriptor, which is never closed here and whose read errors count as the end of
// input, or from a source that brings them in its own way.
class LineReader {
public:
    // The most one plain read takes.
    static constexpr size_t chunkSize = 65536;
    // The most a source is asked for at once.
    static constexpr size_t largestRead = 4 * chunkSize;

    class Source {
    public:
        // Up to `room` bytes of the stream, following those given before; 0 at its end.
        virtual size_t read(char* into, size_t room) = 0;

    protected:
        ~Source() = default;
    };

    explicit LineReader(int descriptor);
    // The source outlives the reader.
    explicit LineReader(Source& source);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line with its line feed, the last line without one, then nothing.
    std::optional<std::string> next();

    // Every complete line read so far (reading until there is one), line feeds included, as
    // one view that stays valid until the next call; at the end of input the last line
    // without line feed; then nothing. Lines that arrived in one read come out together.
    std::optional<std::string_view> nextLines();

    // How many bytes of the stream came before `given`, a part of what the last call gave out.
    std::uint64_t positionOf(std::string_view given) const {
        return position_ + static_cast<std::uint64_t>(given.data() - buffer_.data());
    }

private:
    // The bytes up to the first line feed (or, with allLines, the last) that arrived, reading
    // until there is one; at the end of input the rest; then nothing. Valid until the next call.
    std::optional<std::string_view> take(bool allLines);
    void readMore();

    // Room for two of the largest reads, so that lines that run over the end of a read seldom
    // move.
    static constexpr size_t bufferSize = 2 * largestRead;

    int descriptor_ = -1;
    Source* source_ = nullptr;
    // Bytes before start_ were given out; bytes from start_ to searched_ hold no line feed;
    // bytes from used_ on are room for the next read (kept, so no read pays for clearing it).
    std::string buffer_;
    size_t used_ = 0;
    size_t start_ = 0;
    size_t searched_ = 0;
    // How many bytes of the stream came before the buffer's first.
    std::uint64_t position_ = 0;
    bool isAtEnd_ = false;
};

// Writes whole buffers to one descriptor, continuing after partial and interrupted writes and,
// on a non-blocking descriptor, after waiting for room. Sockets are written with MSG_NOSIGNAL,
// so a peer that left gives an error instead of SIGPIPE; whether the descriptor is a socket is
// found out by the first write and then remembered, so keep one writer per descriptor for as
// long as it is open.
class DescriptorWriter {
public:
    explicit DescriptorWriter(int descriptor) : descriptor_(descriptor) {}

    // False on any other write error, and when a time-out set on a blocking socket ran out
    // (bytes already written stay written).
    bool writeAll(std::string_view data);

    int descriptor() const { return descriptor_; }

private:
    enum class Kind { unknown, socket, other };
    int descriptor_;
    Kind kind_ = Kind::unknown;
};

// Writes every byte as DescriptorWriter does. False on a write error (bytes already written stay
// written).
bool writeAll(std::string_view data, int descriptor);

// Reads up to `size` bytes, waiting for them also on a non-blocking descriptor; 0 at the end of
// input, on a read error and for size 0.
size_t readSome(int descriptor, char* into, size_t size);

// Waits until the descriptor is ready for `events` (poll's POLLIN, POLLOUT); false when waiting
// failed. Calls that failed with EAGAIN on a descriptor that another process sharing it made
// non-blocking wait here.
bool waitUntilReady(int descriptor, short events);

} // namespace corvelle
