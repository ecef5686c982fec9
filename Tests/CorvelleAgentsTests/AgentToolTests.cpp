/*
 * Checks how agent tools turn into strings and JSON and back, and how the Corvelle folders follow
 * from a home folder. An unknown raw string gives nullopt from agentToolFromRawValue but an
 * exception when it is read through nlohmann::json. The path tests hand in the home, the XDG
 * values and the passwd text as arguments, so their expected results are fixed strings.
 */
#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/AgentTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

TEST(AgentTool, RawValuesRoundTripAndOthersAreRejected) {
    for (AgentTool tool : allAgentTools)
        EXPECT_EQ(agentToolFromRawValue(rawValue(tool)), tool);
    EXPECT_EQ(displayName(AgentTool::vsCode), "VS Code");
    EXPECT_EQ(displayName(AgentTool::claudeDesktop), "Claude Desktop");
    // Matching is exact: another case, an underscore, an extra hyphen, a trailing space and the
    // empty string all count as unknown.
    for (const char* raw : {"Cursor", "CLAUDE-CODE", "claude_code", "", "vs-code", "cursor "})
        EXPECT_EQ(agentToolFromRawValue(raw), std::nullopt) << raw;
}

TEST(AgentTool, EncodesAsRawValueAndRefusesUnknownStrings) {
    nlohmann::json list = std::vector<AgentTool>{AgentTool::vsCode, AgentTool::claudeCode};
    EXPECT_EQ(list.dump(), R"(["vscode","claude-code"])");
    EXPECT_EQ(nlohmann::json("claude-desktop").get<AgentTool>(), AgentTool::claudeDesktop);
    // An unknown string and a number both end in std::invalid_argument, which a handler for
    // nlohmann's own exceptions would not catch.
    EXPECT_THROW(nlohmann::json("Cursor").get<AgentTool>(), std::invalid_argument);
    EXPECT_THROW(nlohmann::json(3).get<AgentTool>(), std::invalid_argument);
}

TEST(AgentPaths, DerivesEveryLocationFromHome) {
    AgentPaths paths{"/home/ann"};
    EXPECT_EQ(paths.support(), "/home/ann/.local/share/Corvelle");
    EXPECT_EQ(paths.shim(), "/home/ann/.local/share/Corvelle/bin/corvelle-agent");
    EXPECT_EQ(paths.configBackups(), "/home/ann/.local/share/Corvelle/config-backups");
    EXPECT_EQ(paths.messageLog(), "/home/ann/.local/share/Corvelle/agent-messages.json");
    EXPECT_EQ(paths.socket(), "/home/ann/.local/share/Corvelle/agent.sock");

    // The locations are worked out from home on each call, so changing the field moves the socket
    // too.
    paths.home = "/srv/bob";
    EXPECT_EQ(paths.socket(), "/srv/bob/.local/share/Corvelle/agent.sock");
    EXPECT_EQ(paths, AgentPaths{"/srv/bob"});
}

TEST(AgentPaths, FollowsTheXDGVariablesOnlyWhenAbsolute) {
    struct Case {
        const char* label;
        const char* dataHome;
        const char* configHome;
        const char* support;
        const char* config;
    };
    // Each XDG value is judged by itself: in "mixed", /data/ann is used while cfg falls back to
    // /home/ann/.config. Corvelle is appended to the data home, but the config home is returned as
    // it stands.
    const Case cases[] = {
        {"unset", nullptr, nullptr, "/home/ann/.local/share/Corvelle", "/home/ann/.config"},
        {"absolute", "/data/ann", "/cfg/ann", "/data/ann/Corvelle", "/cfg/ann"},
        {"relative", "data", "./cfg", "/home/ann/.local/share/Corvelle", "/home/ann/.config"},
        {"empty", "", "", "/home/ann/.local/share/Corvelle", "/home/ann/.config"},
        {"mixed", "/data/ann", "cfg", "/data/ann/Corvelle", "/home/ann/.config"},
    };
    for (const Case& c : cases) {
        const auto paths = AgentPaths::forHome("/home/ann", c.dataHome, c.configHome);
        EXPECT_EQ(paths.support(), c.support) << c.label;
        EXPECT_EQ(paths.socket(), std::filesystem::path(c.support) / "agent.sock") << c.label;
        EXPECT_EQ(paths.configFolder(), c.config) << c.label;
        EXPECT_EQ(paths.home, "/home/ann") << c.label;
    }
}

// The home folder of a user comes from the first entry with the user's number in the uid field;
// an entry of another shape names none.
TEST(AgentPaths, ReadsTheHomeFolderOfAPasswdEntry) {
    // User 1000 appears twice and the first entry wins. User 1002 must find "padded", whose 01002
    // reads as 1002, and not "one", which has 1002 as its group. An empty shell still leaves seven
    // fields, while "short" has five and "long" eight, so both are refused, as are a relative home
    // and a signed number. The last line has no line feed.
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n"
                               "# a comment\n"
                               "ann:x:1000:1000:Ann,,,:/home/ann:/bin/bash\n"
                               "ann2:x:1000:1000::/home/ann2:/bin/sh\n"
                               "bob:x:1001:1001:Bob:/home/bob:\n"
                               "one:x:1:1002::/home/one:/bin/sh\n"
                               "padded:x:01002:1002::/home/padded:/bin/sh\n"
                               "relative:x:1003:1003::home/relative:/bin/sh\n"
                               "short:x:1004:1004:/home/short\n"
                               "long:x:1005:1005::/home/long:/bin/sh:extra\n"
                               "sign:x:+1006:1006::/home/sign:/bin/sh\n"
                               "last:x:1007:1007::/home/last:/bin/sh";
    const std::pair<uid_t, const char*> cases[] = {
        {0, "/root"},         {1000, "/home/ann"}, {1001, "/home/bob"}, {1002, "/home/padded"},
        {1003, nullptr},      {1004, nullptr},     {1005, nullptr},     {1006, nullptr},
        {1007, "/home/last"}, {1, "/home/one"},    {4242, nullptr},
    };
    for (const auto& [user, home] : cases) {
        const auto found = AgentPaths::homeInPasswd(passwd, user);
        // A null home in the table means that no result is expected; it must not reach the path
        // constructor.
        if (home)
            EXPECT_EQ(found, std::filesystem::path(home)) << user;
        else
            EXPECT_EQ(found, std::nullopt) << user;
    }
    EXPECT_EQ(AgentPaths::homeInPasswd("", 0), std::nullopt);
}

} // namespace
} // namespace corvelle
