/*
 * Runs a table of argument lists through ProxyInvocation::parse and checks the command and the
 * rewriter apart from each other. A row ends in one of three ways: nothing at all, a command
 * alone, or a command with a rewriter. Flags that cannot be used cost the rewriter but leave the
 * command, while a list with no words after a separator gives nothing.
 */
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Proxy/ProxyInvocation.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    // An empty optional here means that parse itself must return nothing; an empty rewriter beside
    // a filled command means that the flags were refused but the command was kept.
    std::optional<std::vector<std::string>> command;
    std::optional<ToolCallRewriter> rewriter;
};

ToolCallRewriter rewriter(AgentTool agent, std::string server, const Connector& connector) {
    return ToolCallRewriter{agent, std::move(server), connector};
}

TEST(ProxyInvocation, ParsesCommandAndRewriter) {
    const auto& slack = ConnectorCatalog::slack();
    // In the second row the flags take words 0 to 5, so the separator is at 6 and the command runs
    // from 7; the later "--" belongs to the command. Agent and connector names are matched by
    // case, and a repeated, unknown or left out flag gives up the rewriter.
    const ParseCase cases[] = {
        {{"--agent", "cursor", "--server", "slack", "--connector", "slack", "--", "npx", "-y"},
         {{"npx", "-y"}},
         rewriter(AgentTool::cursor, "slack", slack)},
        // Flags in any order; the server name may be empty.
        {{"--connector", "gmail", "--server", "", "--agent", "claude-desktop", "--", "node", "--", "x"},
         {{"node", "--", "x"}},
         rewriter(AgentTool::claudeDesktop, "", ConnectorCatalog::gmail())},
        // "--" as the server's name.
        {{"--server", "--", "--agent", "cursor", "--connector", "slack", "--", "node"},
         {{"node"}},
         rewriter(AgentTool::cursor, "--", slack)},
        // The separator is the "--" at 3, which leaves an odd number of flag words.
        {{"--agent", "cursor", "--server", "--", "node"}, {{"node"}}, std::nullopt},
        {{"--", "node", "server.js"}, {{"node", "server.js"}}, std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--connector", "slack", "--agent", "vscode", "--", "node"},
         {{"node"}},
         std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--connector", "slack", "--verbose", "yes", "--", "node"},
         {{"node"}},
         std::nullopt},
        {{"--agent", "Cursor", "--server", "s", "--connector", "slack", "--", "node"},
         {{"node"}},
         std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--connector", "Slack", "--", "node"},
         {{"node"}},
         std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--connector", "signal", "--", "node"},
         {{"node"}},
         std::nullopt},
        {{"--agent", "cursor", "--connector", "slack", "--", "node"}, {{"node"}}, std::nullopt},
        {{"--server", "s", "--connector", "slack", "--", "node"}, {{"node"}}, std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--", "node"}, {{"node"}}, std::nullopt},
        // No separator, or nothing after it.
        {{"--agent", "cursor", "node"}, std::nullopt, std::nullopt},
        {{"--agent", "cursor", "--server", "s", "--connector", "slack", "--"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The brackets make an empty word visible, as "[]".
        std::string shown;
        for (const auto& word : c.arguments)
            shown += "[" + word + "] ";
        SCOPED_TRACE(shown);
        auto parsed = ProxyInvocation::parse(c.arguments);
        if (!c.command) {
            EXPECT_EQ(parsed, std::nullopt);
            continue;
        }
        // The lines below dereference parsed, so a failure has to end the test here.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->command, *c.command);
        EXPECT_EQ(parsed->rewriter.has_value(), c.rewriter.has_value());
        // Two empty optionals compare equal, so rows without a rewriter pass here as well.
        EXPECT_TRUE(parsed->rewriter == c.rewriter);
    }
}

} // namespace
} // namespace corvelle
