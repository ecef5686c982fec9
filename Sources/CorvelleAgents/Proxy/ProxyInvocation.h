#pragma once

#include "CorvelleAgents/Proxy/ToolCallRewriter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {

// The argument list of `corvelle-agent proxy`: flags in name/value pairs, "--", then the
// wrapped server's own command line.
struct ProxyInvocation {
    // The server's program and its arguments; never empty.
    std::vector<std::string> command;
    // Present only when --agent, --server and --connector are complete and valid.
    std::optional<ToolCallRewriter> rewriter;

    // The words after "proxy". Nothing without a separator or without a command after it;
    // unusable flags only leave the rewriter out.
    static std::optional<ProxyInvocation> parse(const std::vector<std::string>& arguments);

    // Position of the "--" that ends the flags. Flag names stand at start, start + 2, ...;
    // a "--" there wins, so a "--" given as a flag's value is skipped. Otherwise the first
    // "--" from start on.
    static std::optional<std::size_t> separatorIndex(const std::vector<std::string>& arguments,
                                                     std::size_t start);

    bool operator==(const ProxyInvocation&) const = default;
};

} // namespace corvelle
