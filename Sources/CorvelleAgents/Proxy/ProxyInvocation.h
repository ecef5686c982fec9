#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {

// The argument list of `corvelle-agent proxy`: flags in name/value pairs, "--", then the
// wrapped server's own command line.
struct ProxyInvocation {
    // Position of the "--" that ends the flags. Flag names stand at start, start + 2, ...;
    // a "--" there wins, so a "--" given as a flag's value is skipped. Otherwise the first
    // "--" from start on.
    static std::optional<std::size_t> separatorIndex(const std::vector<std::string>& arguments,
                                                     std::size_t start);
};

} // namespace corvelle
