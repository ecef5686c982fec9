#pragma once

#include <filesystem>
#include <string_view>

namespace corvelle {

// Replaces a file in one step: readers see the old file or the whole new one, never a part.
struct AtomicFile {
    // The new file is written beside the destination under a hidden temporary name, created
    // exclusively with mode 0600 so a secret in it is never readable by others, flushed to
    // disk, given `permissions`, and renamed over the destination. On failure the temporary
    // file is removed and the destination stays as it was. Throws std::filesystem::filesystem_error.
    static void write(std::string_view bytes, const std::filesystem::path& destination, unsigned permissions);
};

} // namespace corvelle
