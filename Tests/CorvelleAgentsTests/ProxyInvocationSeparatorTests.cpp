#include "CorvelleAgents/Proxy/ProxyInvocation.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

struct SeparatorCase {
    std::vector<std::string> arguments;
    std::size_t start;
    std::optional<std::size_t> expected;
};

TEST(ProxyInvocationSeparator, FlagPositionsFirstThenAnyDoubleDash) {
    const SeparatorCase cases[] = {
        {{"--agent", "cursor", "--server", "slack", "--connector", "slack", "--", "npx", "-y"}, 0, 6},
        // "--" as the server's value is skipped in favour of the one at a flag position.
        {{"--server", "--", "--agent", "cursor", "--connector", "slack", "--", "node"}, 0, 6},
        // No "--" at a flag position: the first one anywhere.
        {{"--agent", "cursor", "--server", "--", "node"}, 0, 3},
        {{"--", "node", "server.js"}, 0, 0},
        {{"--agent", "cursor", "node"}, 0, std::nullopt},
        {{}, 0, std::nullopt},
        {{"--agent", "cursor", "--"}, 0, 2},
        // Counting from 1, as when "proxy" leads the list.
        {{"proxy", "--agent", "cursor", "--server", "--", "--connector", "slack", "--", "node"}, 1, 7},
        {{"proxy", "--server", "x", "--", "node"}, 1, 3},
        {{"proxy", "--server", "--"}, 1, 2},
        {{"--", "proxy", "--server", "x"}, 1, std::nullopt},
        {{"proxy"}, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& word : c.arguments)
            shown += word + " ";
        EXPECT_EQ(ProxyInvocation::separatorIndex(c.arguments, c.start), c.expected)
            << shown << "from " << c.start;
    }
}

} // namespace
} // namespace corvelle
