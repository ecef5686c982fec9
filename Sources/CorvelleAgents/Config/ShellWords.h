#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// A small POSIX-style word splitter for command texts: single and double quotes and
// backslashes group and escape; nothing is expanded.
struct ShellWords {
    static std::vector<std::string> split(std::string_view text);
};

} // namespace corvelle
