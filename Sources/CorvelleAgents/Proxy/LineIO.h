#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvelle {

// Cuts the bytes of one descriptor into lines. Lines have no length limit; the
// descriptor is never closed here. A read error counts as the end of input.
class LineReader {
public:
    static constexpr size_t chunkSize = 65536;

    explicit LineReader(int descriptor) : descriptor_(descriptor) {}

    // The next line with its line feed, the last line without one, then nothing.
    std::optional<std::string> next();

private:
    void readMore();

    int descriptor_;
    std::string buffer_;
    size_t searched_ = 0;
    bool isAtEnd_ = false;
};

// Writes every byte, continuing after partial and interrupted writes. False on any
// other write error (bytes already written stay written). On a socket whose peer left
// it fails with an error instead of raising SIGPIPE.
bool writeAll(std::string_view data, int descriptor);

} // namespace corvelle
