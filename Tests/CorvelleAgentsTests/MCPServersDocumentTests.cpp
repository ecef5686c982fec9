#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAgents/Config/MCPServersDocument.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

const std::string shim = "/home/ann/.local/share/Corvelle/bin/corvelle-agent";

std::string problemOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ConfigProblem& problem) {
        return problem.reason();
    }
    return "";
}

TEST(ServerLaunch, ClassifiesEntries) {
    struct Case {
        json entry;
        ServerLaunch expected;
    };
    const Case cases[] = {
        {json{{"command", "npx"}, {"args", {"-y", "x"}}}, ServerLaunch::Local{"npx", {"-y", "x"}}},
        {json{{"command", "node"}}, ServerLaunch::Local{"node", {}}},
        {json{{"url", "https://mcp.slack.com/mcp"}}, ServerLaunch::Remote{"https://mcp.slack.com/mcp"}},
        {json{{"command", "npx"}, {"args", Args{"slack-mcp-server"}}, {"url", "https://x"}},
         ServerLaunch::Remote{"https://x"}},
        {json{{"command", shim},
              {"args",
               {"proxy", "--agent", "cursor", "--server", "s", "--connector", "slack", "--", "npx", "-y"}}},
         ServerLaunch::Proxied{{"slack", "npx", {"-y"}}}},
        // The agent tool itself anywhere, a trailing slash ignored; flags are not checked.
        {json{{"command", "/opt/corvelle-agent/"}, {"args", {"proxy", "--", "node"}}},
         ServerLaunch::Proxied{{std::nullopt, "node", {}}}},
        {json{{"command", "corvelle-agent"}, {"args", {"hook", "--", "node"}}},
         ServerLaunch::Local{"corvelle-agent", {"hook", "--", "node"}}},
        {json{{"command", "/bin/corvelle-agent-old"}, {"args", {"proxy", "--", "node"}}},
         ServerLaunch::Local{"/bin/corvelle-agent-old", {"proxy", "--", "node"}}},
        {json{{"command", 3}}, ServerLaunch::Unrecognized{}},
        {json{{"command", "npx"}, {"args", "-y slack"}}, ServerLaunch::Unrecognized{}},
        {json{{"command", "npx"}, {"args", {"-y", 7}}}, ServerLaunch::Unrecognized{}},
        {json{{"command", "npx"}, {"args", {"-y", 7}}, {"url", "https://x"}},
         ServerLaunch::Remote{"https://x"}},
        {json{{"type", "stdio"}}, ServerLaunch::Unrecognized{}},
        {json::array({"npx"}), ServerLaunch::Unrecognized{}},
        {json("npx slack-mcp-server"), ServerLaunch::Unrecognized{}},
        {json(nullptr), ServerLaunch::Unrecognized{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerLaunch(c.entry, "s"), c.expected) << c.entry.dump();
}

TEST(WrappedServerEntry, ReadsTheOriginalLaunchBack) {
    struct Case {
        Args arguments;
        WrappedServerEntry expected;
    };
    const Case cases[] = {
        {{"proxy", "--agent", "cursor", "--server", "slack", "--connector", "slack", "--", "npx", "-y", "s"},
         {"slack", "npx", {"-y", "s"}}},
        // A server named "--" is a value, not the separator.
        {{"proxy", "--server", "--", "--agent", "cursor", "--connector", "gmail", "--", "node", "--", "x"},
         {"gmail", "node", {"--", "x"}}},
        {{"proxy", "--connector", "slack", "--connector", "teams", "--", "node"}, {"teams", "node", {}}},
        // Pairs that reach past the separator do not count.
        {{"proxy", "--agent", "--", "--connector", "slack"}, {std::nullopt, "--connector", {"slack"}}},
        {{"proxy", "--", "node"}, {std::nullopt, "node", {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrappedServerEntry::parse(c.arguments, "s"), c.expected);

    const std::string broken =
        "Server \"chat\" runs the Corvelle proxy without its original command after \"--\".";
    for (const Args& arguments :
         {Args{"proxy", "--server", "x"}, Args{"proxy", "--server", "x", "--"}, Args{"proxy"}})
        EXPECT_EQ(problemOf([&] { WrappedServerEntry::parse(arguments, "chat"); }), broken);
}

TEST(MCPServersDocument, WrapsRecognisedLocalServersAndKeepsEverythingElse) {
    const json document = {
        {"mcpServers",
         {{"slack",
           {{"command", "npx"},
            {"args", {"-y", "@modelcontextprotocol/server-slack"}},
            {"env", {{"SLACK_BOT_TOKEN", "xoxb-1"}}},
            {"type", "stdio"}}},
          {"files", {{"command", "npx"}, {"args", {"@modelcontextprotocol/server-filesystem", "/tmp"}}}},
          {"hosted", {{"url", "https://mcp.slack.com/mcp"}}},
          {"whatsapp", {{"command", "/opt/whatsapp-mcp/run"}}}}},
        {"other", {{"keep", 18446744073709551615ULL}}},
    };
    const MCPServersDocument servers{"mcpServers"};
    const auto wrapping = servers.wrappingServers(document, AgentTool::cursor, shim);
    ASSERT_TRUE(wrapping.changed);
    EXPECT_EQ(wrapping.wrapped, (Args{"slack", "whatsapp"}));

    json expected = document;
    expected["mcpServers"]["slack"]["command"] = shim;
    expected["mcpServers"]["slack"]["args"] = Args{"proxy",
                                                   "--agent",
                                                   "cursor",
                                                   "--server",
                                                   "slack",
                                                   "--connector",
                                                   "slack",
                                                   "--",
                                                   "npx",
                                                   "-y",
                                                   "@modelcontextprotocol/server-slack"};
    expected["mcpServers"]["whatsapp"]["command"] = shim;
    expected["mcpServers"]["whatsapp"]["args"] = Args{"proxy",    "--agent",  "cursor",
                                                      "--server", "whatsapp", "--connector",
                                                      "whatsapp", "--",       "/opt/whatsapp-mcp/run"};
    EXPECT_EQ(*wrapping.changed, expected);

    // Again: nothing to do.
    const auto again = servers.wrappingServers(*wrapping.changed, AgentTool::cursor, shim);
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(again.wrapped.empty());

    // Unwrapping gives the document back exactly; "args" disappears where there were none.
    const auto unwrapping = servers.unwrappingServers(*wrapping.changed);
    EXPECT_EQ(unwrapping.unwrapped, (Args{"slack", "whatsapp"}));
    EXPECT_EQ(unwrapping.root, document);
    EXPECT_FALSE(unwrapping.root["mcpServers"]["whatsapp"].contains("args"));

    const auto nothing = servers.unwrappingServers(document);
    EXPECT_TRUE(nothing.unwrapped.empty());
    EXPECT_EQ(nothing.root, document);
}

TEST(MCPServersDocument, StaleWrappingsAreRestoredAndRewrappedOnlyWhenRecognised) {
    const auto stale = [](const std::string& connector, Args command) {
        Args args{"proxy", "--agent", "vscode", "--server", "x", "--connector", connector, "--"};
        args.insert(args.end(), command.begin(), command.end());
        return json{{"command", "/old/place/corvelle-agent"}, {"args", args}, {"env", {{"K", "v"}}}};
    };
    const json document = {{"servers",
                            {{"irc", stale("irc", {"npx", "irc-mcp"})},
                             {"teams", stale("msn", {"uvx", "mcp-teams-server"})},
                             {"slack", stale("slack", {"npx", "slack-mcp-server"})}}}};
    const MCPServersDocument servers{"servers"};
    const auto wrapping = servers.wrappingServers(document, AgentTool::vsCode, shim);
    ASSERT_TRUE(wrapping.changed);
    EXPECT_EQ(wrapping.wrapped, Args{"teams"});
    const json& result = (*wrapping.changed)["servers"];
    EXPECT_EQ(result["irc"], (json{{"command", "npx"}, {"args", {"irc-mcp"}}, {"env", {{"K", "v"}}}}));
    EXPECT_EQ(result["teams"]["command"], shim);
    EXPECT_EQ(result["teams"]["args"][6], "teams");
    EXPECT_EQ(result["slack"], document["servers"]["slack"]);

    // Only a stale wrapping of an unknown server: the document changed, no names.
    const json lone = {{"servers", {{"irc", stale("irc", {"npx", "irc-mcp"})}}}};
    const auto restored = servers.wrappingServers(lone, AgentTool::vsCode, shim);
    ASSERT_TRUE(restored.changed);
    EXPECT_TRUE(restored.wrapped.empty());
}

TEST(MCPServersDocument, BadShapesAbortEveryOperation) {
    const MCPServersDocument servers{"mcpServers"};
    for (const json& value : {json::array(), json("x"), json(1), json(true), json(nullptr)}) {
        const json document = {{"mcpServers", value}};
        EXPECT_EQ(problemOf([&] { servers.launches(document); }), "\"mcpServers\" isn't a JSON object.");
        EXPECT_EQ(problemOf([&] { servers.wrappingServers(document, AgentTool::cursor, shim); }),
                  "\"mcpServers\" isn't a JSON object.");
        EXPECT_EQ(problemOf([&] { servers.unwrappingServers(document); }),
                  "\"mcpServers\" isn't a JSON object.");
    }
    const json broken = {{"mcpServers",
                          {{"a-slack", {{"command", "npx"}, {"args", {"slack-mcp-server"}}}},
                           {"z", {{"command", "corvelle-agent"}, {"args", {"proxy", "--server", "x"}}}}}}};
    const std::string reason =
        "Server \"z\" runs the Corvelle proxy without its original command after \"--\".";
    EXPECT_EQ(problemOf([&] { servers.launches(broken); }), reason);
    EXPECT_EQ(problemOf([&] { servers.wrappingServers(broken, AgentTool::cursor, shim); }), reason);
    EXPECT_EQ(problemOf([&] { servers.unwrappingServers(broken); }), reason);

    EXPECT_TRUE(servers.launches(json::object()).empty());
    EXPECT_FALSE(
        servers.wrappingServers(json{{"mcpServers", json::object()}}, AgentTool::cursor, shim).changed);
}

} // namespace
} // namespace corvelle
