/*
 * Gives tests a throwaway folder and whole-file reading and writing, with failures thrown except
 * in clean-up and reading.
 */
#include "Support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace corvelle::testing {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the string afterwards holds the real path.
    std::string pattern = "/tmp/cvt.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away its own rights to the folder, which would block the removal. The
    // error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path buildDir() {
    const char* dir = std::getenv("CORVELLE_BUILD_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir)
        throw std::runtime_error("CORVELLE_BUILD_DIR is not set");
    return dir;
}

} // namespace corvelle::testing
