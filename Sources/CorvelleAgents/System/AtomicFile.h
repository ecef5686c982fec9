#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace corvelle {

// Replaces a file in one step: readers see the old file or the whole new one, never a part.
struct AtomicFile {
    // A temporary file nobody holds and nobody wrote to for this long was left by a writer that
    // died; the next write of its target removes it.
    static constexpr std::chrono::seconds staleAfter{30};

    // The destination is where the chain of symbolic links at `destination` ends (links in its
    // folders resolved too), so a file kept as a link stays a link and the file it points to
    // changes; a dangling link gets its target created. The new file is written beside that
    // target under a hidden temporary name (".<name>.<UUID>.tmp"), created exclusively with mode
    // 0600 so a secret in it is never readable by others and locked while it is written, flushed
    // to disk, given `permissions`, and renamed over the target. On failure the temporary file
    // is removed and the target stays as it was. Before writing, temporary files of the same
    // target that earlier writers left behind (see staleAfter) are removed; one that is still
    // locked belongs to a write in progress and is left alone. Throws
    // std::filesystem::filesystem_error.
    static void write(std::string_view bytes, const std::filesystem::path& destination, unsigned permissions);

    // The file a chain of links ends at, absolute, with links in its folders resolved too. A
    // dangling link resolves to its missing target.
    static std::filesystem::path resolvingLinks(const std::filesystem::path& path);

    // Whether `name` is a temporary file name this writer makes for a target named `target`.
    static bool isTemporaryName(std::string_view name, std::string_view target);
};

} // namespace corvelle
