/*
 * Helpers for the configuration file tests: they load fixtures, parse written files, and read back
 * permissions, identity and folder contents so that a test can check what a write left on disk. A
 * path that cannot be examined gives zeros or an empty list, while a missing fixture throws.
 */
#pragma once

#include "Support/TempDir.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>

namespace corvelle::testing {

inline std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(CORVELLE_TEST_FIXTURES) / name;
}

inline std::string fixture(const std::string& name) {
    std::string text = readFile(fixturePath(name));
    // An empty result counts as missing, so a fixture file must never be empty.
    if (text.empty())
        throw std::runtime_error("missing fixture " + name);
    return text;
}

inline nlohmann::json parsed(const std::filesystem::path& file) {
    return nlohmann::json::parse(readFile(file));
}

inline unsigned mode(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky, so the
    // result compares directly with 0600.
    return info.st_mode & 07777;
}

// Identity of the file's current version: a rewrite renames a new inode over it.
struct FileVersion {
    ino_t inode = 0;
    long long modifiedNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};

inline FileVersion version(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // Seconds are widened before the multiplication; 2 s and 5 ns give 2000000005.
    return {info.st_ino, static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// Names in a folder, hidden temporary files included.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so tests can compare only a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace corvelle::testing
