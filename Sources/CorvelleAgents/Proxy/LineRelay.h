#pragma once

#include "CorvelleAgents/Proxy/LineIO.h"

#include <memory>
#include <optional>
#include <string_view>

namespace corvelle {

// The lines of one descriptor, every byte of which passes on to another. From a pipe the bytes
// are duplicated into a pipe of the relay's own (tee, sharing the pipe's pages), moved on by the
// kernel (splice) before they are read, and read from the duplicate. Bytes from any other
// descriptor, or to a destination that takes no moved bytes, are read and written. The descriptors are never
// closed here; a read error counts as the end of input.
class LineRelay {
public:
    // The most capacity the relay's own pipe takes, where the source is a pipe: never more
    // than the source's. It bounds what one read takes, and so what the caller inspects
    // between two reads while the source fills and the destination drains: about one large
    // message (a tool listing) at a time keeps both moving. A smaller one (the system's choice
    // once the user's pipes hold their share) only means shorter reads.
    static constexpr int tapSize = 64 * 1024;

    // Lines whose bytes all pass on to `destination` as soon as they are read, before any line
    // is given out. The destination outlives the relay.
    LineRelay(int source, DescriptorWriter& destination);
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;

    // As LineReader::nextLines.
    std::optional<std::string_view> nextLines();

private:
    class Tap;
    std::unique_ptr<Tap> tap_;
    LineReader reader_;
};

} // namespace corvelle
