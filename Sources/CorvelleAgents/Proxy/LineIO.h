#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvelle {

class DescriptorWriter;
class PipeTap;

// Cuts the bytes of one descriptor into lines. Lines have no length limit; the
// descriptor is never closed here. A read error counts as the end of input.
class LineReader {
public:
    // The most one read takes.
    static constexpr size_t chunkSize = 65536;
    // The most a pipe hands over at once without this process reading it (duplicated or moved
    // on by the kernel); read from there a chunk at a time.
    static constexpr size_t passSize = 4 * chunkSize;

    // How the bytes read relate to the descriptor's other readers.
    enum class Mode {
        // Read and gone.
        take,
        // Each byte is also written to a destination as soon as it is read, before any line
        // is given out (the constructor with a destination; without one it reads as take).
        passAll,
        // Each byte given out is passed on or over by the caller (passOn, passOver). From a
        // pipe, whole lines then move on without passing through this process.
        choose,
    };

    explicit LineReader(int descriptor, Mode mode = Mode::take);
    // Mode::passAll to `destination`. From a pipe the bytes are moved on by the kernel, not
    // copied through this process.
    LineReader(int descriptor, DescriptorWriter& destination);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line with its line feed, the last line without one, then nothing.
    std::optional<std::string> next();

    // Every complete line read so far (reading until there is one), line feeds included, as
    // one view that stays valid until the next call; at the end of input the last line
    // without line feed; then nothing. Lines that arrived in one read go out in one write.
    std::optional<std::string_view> nextLines();

    // With Mode::choose, every byte the last call gave out goes through one of these, in the
    // order given, before the next call; in the other modes they write and do nothing. `bytes`
    // is a part of what the last call gave out. False when writing failed.
    bool passOn(std::string_view bytes, DescriptorWriter& destination);
    void passOver(std::string_view bytes);

private:
    // The bytes up to the first line feed (or, with allLines, the last) that arrived, reading
    // until there is one; at the end of input the rest; then nothing. Valid until the next call.
    std::optional<std::string_view> take(bool allLines);
    void readMore();

    // Room for two reads, so that lines that run over the end of a read seldom move.
    static constexpr size_t bufferSize = 2 * passSize;

    // Takes from the descriptor the bytes of the buffer from waiting_ up to `end`.
    void takeWaiting(size_t end);

    int descriptor_;
    Mode mode_;
    DescriptorWriter* destination_ = nullptr;
    // Present while the descriptor reads as a pipe.
    std::unique_ptr<PipeTap> tap_;
    // Bytes before start_ were given out; bytes from start_ to searched_ hold no line feed;
    // bytes from used_ on are room for the next read (kept, so no read pays for clearing it).
    // With Mode::choose, bytes from waiting_ to used_ still wait in the descriptor as well.
    std::string buffer_;
    size_t used_ = 0;
    size_t waiting_ = 0;
    size_t start_ = 0;
    size_t searched_ = 0;
    bool isAtEnd_ = false;
    // Cleared once a destination took no spliced bytes: they are written from then on.
    bool canMove_ = true;
};

// Writes whole buffers to one descriptor, continuing after partial and interrupted writes.
// Sockets are written with MSG_NOSIGNAL, so a peer that left gives an error instead of
// SIGPIPE; whether the descriptor is a socket is found out by the first write and then
// remembered, so keep one writer per descriptor for as long as it is open.
class DescriptorWriter {
public:
    explicit DescriptorWriter(int descriptor) : descriptor_(descriptor) {}

    // False on any write error other than an interruption (bytes already written stay written).
    bool writeAll(std::string_view data);

    int descriptor() const { return descriptor_; }

private:
    enum class Kind { unknown, socket, other };
    int descriptor_;
    Kind kind_ = Kind::unknown;
};

// Writes every byte, continuing after partial and interrupted writes. False on any
// other write error (bytes already written stay written). On a socket whose peer left
// it fails with an error instead of raising SIGPIPE.
bool writeAll(std::string_view data, int descriptor);

} // namespace corvelle
