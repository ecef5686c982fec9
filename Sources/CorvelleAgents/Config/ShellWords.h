#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// A small POSIX-style word splitter for command texts: single and double quotes and
// backslashes group and escape; nothing is expanded. Bytes that are not well-formed UTF-8 are
// kept as they are, so a single-quoted word of any bytes (AgentShim::singleQuoted) splits back
// to itself.
struct ShellWords {
    static std::vector<std::string> split(std::string_view text);
};

} // namespace corvelle
