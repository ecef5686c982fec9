#pragma once

#include <filesystem>
#include <string>

namespace corvelle::testing {

// A fresh folder under /tmp, removed with everything in it on destruction. Short on
// purpose: Unix socket paths inside it must stay under 104 bytes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// Writes a whole file, creating its parent folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Where the build put its programs (corvelle-agent, fixtures), from CORVELLE_BUILD_DIR.
std::filesystem::path buildDir();

} // namespace corvelle::testing
