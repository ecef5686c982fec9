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
    for (const char* raw : {"Cursor", "CLAUDE-CODE", "claude_code", "", "vs-code", "cursor "})
        EXPECT_EQ(agentToolFromRawValue(raw), std::nullopt) << raw;
}

TEST(AgentTool, EncodesAsRawValueAndRefusesUnknownStrings) {
    nlohmann::json list = std::vector<AgentTool>{AgentTool::vsCode, AgentTool::claudeCode};
    EXPECT_EQ(list.dump(), R"(["vscode","claude-code"])");
    EXPECT_EQ(nlohmann::json("claude-desktop").get<AgentTool>(), AgentTool::claudeDesktop);
    EXPECT_THROW(nlohmann::json("Cursor").get<AgentTool>(), std::invalid_argument);
    EXPECT_THROW(nlohmann::json(3).get<AgentTool>(), std::invalid_argument);
}

TEST(AgentPaths, DerivesEveryLocationFromHome) {
    AgentPaths paths{"/home/ann"};
    EXPECT_EQ(paths.support(), "/home/ann/Library/Application Support/Corvelle");
    EXPECT_EQ(paths.shim(), "/home/ann/Library/Application Support/Corvelle/bin/corvelle-agent");
    EXPECT_EQ(paths.configBackups(), "/home/ann/Library/Application Support/Corvelle/config-backups");
    EXPECT_EQ(paths.messageLog(), "/home/ann/Library/Application Support/Corvelle/agent-messages.json");
    // The socket path is 48 bytes longer than home, which bounds usable homes at 55 bytes.
    EXPECT_EQ(paths.socket().string().size(), std::string("/home/ann").size() + 48);

    paths.home = "/srv/bob";
    EXPECT_EQ(paths.socket(), "/srv/bob/Library/Application Support/Corvelle/agent.sock");
    EXPECT_EQ(paths, AgentPaths{"/srv/bob"});
}

} // namespace
} // namespace corvelle
