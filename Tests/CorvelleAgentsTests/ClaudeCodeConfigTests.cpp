/*
 * Tests how AgentConfigurator turns Corvelle on and off for Claude Code inside a temporary home.
 * The servers come from ~/.claude.json, which stays untouched, while the launcher's PreToolUse
 * hook goes into ~/.claude/settings.json after a backup of any existing text. state() combines
 * both files, turnOn returns the names of the servers it newly covers, and turnOff takes the hook
 * out again. ClaudeCodeHookConfig is also tested directly on JSON values. The failure tests check
 * that files with a bad shape, or folders that can't be created, leave the existing contents
 * alone.
 */
#include "ConfigTestSupport.h"
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/AgentConfigurator.h"
#include "CorvelleAgents/Config/ClaudeCodeConfig.h"
#include "CorvelleAgents/Config/ShellWords.h"
#include "Support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

namespace fs = std::filesystem;
using namespace corvelle::testing;
using nlohmann::json;
using Names = std::vector<std::string>;

class ClaudeCode : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in the order they are declared: paths needs dir, and configurator needs
    // paths.
    AgentPaths paths{dir.path()};
    AgentConfigurator configurator{paths};
    fs::path userConfiguration() const { return dir / ".claude.json"; }
    fs::path settings() const { return dir / ".claude/settings.json"; }

    // The servers expected from the claude.json fixture, in reporting order. Turning on changes
    // their coverage and nothing else about them.
    std::vector<ConfiguredServer> fixtureServers(bool on) const {
        const auto coverage = on ? ServerCoverage::polished : ServerCoverage::notPolished;
        return {
            {"slack", ConnectorCatalog::slack(), coverage, false},
            {"slack-hosted", ConnectorCatalog::slack(), coverage, true},
            {"whatsapp", ConnectorCatalog::whatsApp(), coverage, false},
            {"discord", ConnectorCatalog::discord(), coverage, false},
        };
    }
};

TEST_F(ClaudeCode, HookGoesInAfterTheUsersHooksAndComesOutAgain) {
    const std::string userText = fixture("claude.json");
    const std::string settingsText = fixture("claude-settings.json");
    writeFile(userConfiguration(), userText);
    writeFile(settings(), settingsText);
    // A new settings file gets 0644, so 0600 here shows that a rewrite keeps the mode it finds.
    fs::permissions(settings(), fs::perms(0600));

    // Each name counts once at its first place, recognised or not ("telegram" at the top is
    // not, so the project's telegram-mcp entry is skipped).
    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::ready(false, fixtureServers(false)));

    EXPECT_EQ(configurator.turnOn(AgentTool::claudeCode),
              (Names{"slack", "slack-hosted", "whatsapp", "discord"}));
    const json before = json::parse(settingsText);
    json after = parsed(settings());
    EXPECT_EQ(mode(settings()), 0600u);
    const json& groups = after["hooks"]["PreToolUse"];
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], before["hooks"]["PreToolUse"][0]);
    EXPECT_EQ(groups[1], ClaudeCodeHookConfig::group(paths.shim()));
    // Putting the old array back lets one comparison show that nothing else in the settings
    // changed.
    after["hooks"]["PreToolUse"] = before["hooks"]["PreToolUse"];
    EXPECT_EQ(after, before);

    EXPECT_EQ(readFile(userConfiguration()), userText);
    // The backup holds the user's exact text, not a reformatted copy of the parsed JSON.
    const fs::path backup = paths.configBackups() / "claude-code-settings.json";
    EXPECT_EQ(entries(paths.configBackups()), Names{"claude-code-settings.json"});
    EXPECT_EQ(readFile(backup), settingsText);
    EXPECT_EQ(mode(backup), 0600u);

    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::ready(true, fixtureServers(true)));

    const auto written = version(settings());
    // The hook is already there, so a second turn-on covers nothing new and leaves the file as it
    // is.
    EXPECT_EQ(configurator.turnOn(AgentTool::claudeCode), Names{});
    EXPECT_EQ(version(settings()), written);

    configurator.turnOff(AgentTool::claudeCode);
    // Compared as JSON and not as text, because the settings have been written out again and their
    // spacing may differ from the user's.
    EXPECT_EQ(parsed(settings()), before);
    EXPECT_EQ(readFile(userConfiguration()), userText);
    // The backup still has the text from before the first turn-on; turning off did not replace it
    // with the version that contains the hook.
    EXPECT_EQ(readFile(backup), settingsText);
    EXPECT_EQ(entries(paths.configBackups()), Names{"claude-code-settings.json"});
    EXPECT_EQ(entries(dir / ".claude"), Names{"settings.json"});

    const auto unhooked = version(settings());
    configurator.turnOff(AgentTool::claudeCode);
    EXPECT_EQ(version(settings()), unhooked);
}

TEST_F(ClaudeCode, OnlyTheUserConfigurationMakesItInstalled) {
    // Neither ~/.claude.json nor the ~/.claude folder exists yet. Either one is enough to leave
    // this state, as the steps below show.
    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::notInstalled());
    writeFile(userConfiguration(), "{\"numStartups\": 3}");
    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::ready(false, {}));

    // No server is recognised, so no name comes back, yet the hook is written all the same.
    EXPECT_EQ(configurator.turnOn(AgentTool::claudeCode), Names{});
    const std::string shim = paths.shim().string();
    // Pins the layout of written settings: sorted keys, two spaces per level, a space on both
    // sides of the colon and a final line feed. The launcher path stands in single quotes because
    // a shell splits the command.
    EXPECT_EQ(readFile(settings()), "{\n"
                                    "  \"hooks\" : {\n"
                                    "    \"PreToolUse\" : [\n"
                                    "      {\n"
                                    "        \"hooks\" : [\n"
                                    "          {\n"
                                    "            \"command\" : \"'" +
                                        shim +
                                        "' hook --agent claude-code\",\n"
                                        "            \"timeout\" : 60,\n"
                                        "            \"type\" : \"command\"\n"
                                        "          }\n"
                                        "        ],\n"
                                        "        \"matcher\" : \"mcp__.*\"\n"
                                        "      }\n"
                                        "    ]\n"
                                        "  }\n"
                                        "}\n");
    EXPECT_EQ(mode(settings()), 0644u);
    // There was no settings file before, so there was nothing to back up.
    EXPECT_FALSE(fs::exists(paths.configBackups()));
    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::ready(true, {}));

    // The only group and the only event: both keys go.
    configurator.turnOff(AgentTool::claudeCode);
    // The file stays behind as an empty object and is not deleted.
    EXPECT_EQ(readFile(settings()), "{}\n");
    // Turning off replaced an existing file, so the first backup is made at this point.
    EXPECT_TRUE(fs::exists(paths.configBackup(settings(), AgentTool::claudeCode)));

    // The folder alone counts too.
    fs::remove(userConfiguration());
    EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::ready(false, {}));
}

TEST_F(ClaudeCode, ALauncherPathWithAQuoteIsEscapedAndStillRecognised) {
    const AgentPaths quoted{dir / "ann's home"};
    const AgentConfigurator other{quoted};
    // The .claude folder is enough to count as installed; this home has no .claude.json.
    fs::create_directories(quoted.home / ".claude");
    EXPECT_EQ(other.turnOn(AgentTool::claudeCode), Names{});
    const json hook = parsed(quoted.home / ".claude/settings.json")["hooks"]["PreToolUse"][0]["hooks"][0];
    const std::string command = hook["command"];
    // A single-quoted shell string can't contain a quote, so the string is closed, an escaped
    // quote is added and the string is opened again: ann'\''s home.
    EXPECT_NE(command.find("ann'\\''s home"), std::string::npos);
    EXPECT_EQ(ShellWords::split(command), (Names{quoted.shim().string(), "hook", "--agent", "claude-code"}));
    EXPECT_EQ(other.state(AgentTool::claudeCode), AgentToolState::ready(true, {}));
    other.turnOff(AgentTool::claudeCode);
    EXPECT_EQ(parsed(quoted.home / ".claude/settings.json"), json::object());
}

TEST(ClaudeCodeHookConfig, RemovesOnlyLauncherHooks) {
    const json mine = {{"type", "command"}, {"command", "/home/a/audit.sh"}};
    // This path differs from the one passed to installing below, so a launcher hook has to be
    // recognised wherever the launcher lies.
    const json launcher = {{"type", "command"},
                           {"command", "'/x/y z/corvelle-agent' hook --agent claude-code"}};
    // Counts as a launcher hook even without quotes, a type or the --agent option: the program is
    // corvelle-agent and its first argument is hook.
    const json handWritten = {{"command", "/usr/local/bin/corvelle-agent hook"}};
    // The same program, but its first argument is proxy; the word hook further on does not make it
    // a hook.
    const json notLauncher = {{"command", "/usr/local/bin/corvelle-agent proxy hook"}};
    struct Case {
        const char* what;
        json settings;
        bool installed;
        json expected; // after removal; equal to settings when nothing is removed
    };
    // nlohmann reads a braced list as an object if each element is a pair that starts with a
    // string, and otherwise as an array, hence the many brace levels. Removal works upwards: a
    // group goes when its last hook goes, and PreToolUse goes with its last group. In "other event
    // stays", Stop therefore keeps "hooks" alive. Entries of an odd shape, such as 7 or a group
    // without hooks, are passed over and kept.
    const Case cases[] = {
        {"shared group keeps the user's hook",
         {{"hooks", {{"PreToolUse", {{{"matcher", "mcp__.*"}, {"hooks", {launcher, mine}}}}}}}},
         true,
         {{"hooks", {{"PreToolUse", {{{"matcher", "mcp__.*"}, {"hooks", {mine}}}}}}}}},
        {"other event stays",
         {{"hooks", {{"Stop", {{{"hooks", {mine}}}}}, {"PreToolUse", {{{"hooks", {launcher}}}}}}},
          {"model", "opus"}},
         true,
         {{"hooks", {{"Stop", {{{"hooks", {mine}}}}}}}, {"model", "opus"}}},
        {"hand-written launcher hook",
         {{"hooks",
           {{"PreToolUse", {{{"hooks", {handWritten}}}, {{"matcher", "Bash"}, {"hooks", {mine}}}}}}}},
         true,
         {{"hooks", {{"PreToolUse", {{{"matcher", "Bash"}, {"hooks", {mine}}}}}}}}},
        {"odd groups are kept",
         {{"hooks",
           {{"PreToolUse", {7, {{"hooks", "x"}}, {{"matcher", "a"}}, {{"hooks", {notLauncher, 3}}}}}}}},
         false,
         {{"hooks",
           {{"PreToolUse", {7, {{"hooks", "x"}}, {{"matcher", "a"}}, {{"hooks", {notLauncher, 3}}}}}}}}},
        {"no hooks at all", {{"model", "opus"}}, false, {{"model", "opus"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClaudeCodeHookConfig::isInstalled(c.settings), c.installed) << c.what;
        const auto removal = ClaudeCodeHookConfig::removing(c.settings);
        // The removed flag has to agree with isInstalled, so one column of the table serves both
        // checks.
        EXPECT_EQ(removal.removed, c.installed) << c.what;
        EXPECT_EQ(removal.settings, c.expected) << c.what;
        EXPECT_FALSE(ClaudeCodeHookConfig::isInstalled(removal.settings)) << c.what;
        // Installing never adds a second launcher hook.
        const json installed = ClaudeCodeHookConfig::installing(c.settings, "/s/corvelle-agent");
        if (c.installed) {
            // The launcher found here has another path than /s/corvelle-agent, and it is still
            // left as it is, neither updated nor joined by a second one.
            EXPECT_EQ(installed, c.settings) << c.what;
        } else {
            // Indexing a const json needs the keys to exist, so for "no hooks at all" installing
            // must have created both. With odd groups present, the new group goes after them.
            EXPECT_EQ(installed["hooks"]["PreToolUse"].back(),
                      ClaudeCodeHookConfig::group("/s/corvelle-agent"));
        }
    }
}

TEST_F(ClaudeCode, BadShapesMakeTheRightFileUnreadable) {
    struct Case {
        std::string settingsText;
        std::string userText;
        bool settingsAtFault;
        std::string reason;
    };
    // One file is at fault in each row, and the error has to name that file. A trailing comma and
    // a comment both count as not being plain JSON. In the "chat" row the proxy arguments lack
    // "--", so the command it should run can't be recovered.
    const Case cases[] = {
        {"{\"hooks\": []}", "{}", true, "\"hooks\" isn't a JSON object."},
        {"{\"hooks\": {\"PreToolUse\": {}}}", "{}", true, "\"hooks.PreToolUse\" isn't a JSON array."},
        {"{\"hooks\": {},}", "{}", true, std::string(notPlainJSONReason)},
        {"[]", "{}", true, std::string(topLevelNotObjectReason)},
        {"{}", "{\"mcpServers\": []}", false, "mcpServers isn't a JSON object."},
        {"{}", "{\"projects\": \"x\"}", false, "\"projects\" isn't a JSON object."},
        {"{}", "{\"projects\": {\"/p\": 3}}", false, "Project \"/p\" isn't a JSON object."},
        {"{}", "{\"projects\": {\"/p\": {\"mcpServers\": \"x\"}}}", false,
         "projects[\"/p\"].mcpServers isn't a JSON object."},
        {"{}",
         "{\"projects\": {\"/p\": {\"mcpServers\": {\"chat\": {\"command\": \"corvelle-agent\", \"args\": "
         "[\"proxy\", \"--server\", \"x\"]}}}}}",
         false, "Server \"chat\" runs the Corvelle proxy without its original command after \"--\"."},
        {"{}", "/* settings */ {}", false, std::string(notPlainJSONReason)},
    };
    for (const auto& c : cases) {
        writeFile(settings(), c.settingsText);
        writeFile(userConfiguration(), c.userText);
        const fs::path file = c.settingsAtFault ? settings() : userConfiguration();
        EXPECT_EQ(configurator.state(AgentTool::claudeCode), AgentToolState::unreadable(file, c.reason))
            << c.settingsText << " " << c.userText;
        // EXPECT_THROW would check the type alone; catching the error lets its file and reason be
        // compared too.
        try {
            configurator.turnOn(AgentTool::claudeCode);
            ADD_FAILURE() << "turned on with " << c.settingsText << " " << c.userText;
        } catch (const AgentConfigError& error) {
            EXPECT_EQ(error, AgentConfigError::unreadable(file, c.reason));
        }
        // Turning off is tested where the settings are bad, since that is the file it has to
        // change.
        if (c.settingsAtFault) {
            EXPECT_THROW(configurator.turnOff(AgentTool::claudeCode), AgentConfigError);
        }
        EXPECT_EQ(readFile(settings()), c.settingsText);
        EXPECT_EQ(readFile(userConfiguration()), c.userText);
        // The refusal comes before any write, so not even the backup folder appears.
        EXPECT_FALSE(fs::exists(paths.configBackups()));
    }
}

TEST_F(ClaudeCode, AFailedWriteLeavesTheSettingsAsTheyWere) {
    const std::string settingsText = fixture("claude-settings.json");
    writeFile(userConfiguration(), fixture("claude.json"));
    writeFile(settings(), settingsText);
    // A plain file where the support folder belongs means that the backup folder can't be created.
    // The turn-on has to fail there, before it touches the settings.
    writeFile(paths.support(), "not a folder");
    // Trouble with the file system arrives as filesystem_error, while contents of a bad shape give
    // AgentConfigError.
    EXPECT_THROW(configurator.turnOn(AgentTool::claudeCode), fs::filesystem_error);
    EXPECT_EQ(readFile(settings()), settingsText);
    EXPECT_EQ(entries(dir / ".claude"), Names{"settings.json"});

    // No settings yet and ~/.claude is a file: nothing can be created.
    TempDir other;
    writeFile(other / ".claude.json", "{}");
    writeFile(other / ".claude", "");
    EXPECT_THROW(AgentConfigurator{AgentPaths{other.path()}}.turnOn(AgentTool::claudeCode),
                 fs::filesystem_error);
    EXPECT_EQ(readFile(other / ".claude"), "");
}

// The shell reads a quote followed by a combining mark as a quote; so must the check that
// finds our hook, or every turn-on adds another group that nothing removes.
TEST_F(ClaudeCode, ALauncherPathWithAQuoteAndACombiningMarkIsFoundAgain) {
    // U+0301 follows the quote as a code point of its own, so code that compares whole visible
    // characters would not see a plain quote here.
    const AgentPaths marked{dir / "ann'\u0301s home"};
    const AgentConfigurator other{marked};
    fs::create_directories(marked.home / ".claude");
    // The first turn adds the group and the next two have to find it; if they missed it, the count
    // below would be 3.
    for (int turn = 0; turn < 3; ++turn)
        other.turnOn(AgentTool::claudeCode);
    const json groups = parsed(marked.home / ".claude/settings.json")["hooks"]["PreToolUse"];
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(ShellWords::split(groups[0]["hooks"][0]["command"].get<std::string>()).front(),
              marked.shim().string());
    EXPECT_EQ(other.state(AgentTool::claudeCode), AgentToolState::ready(true, {}));
    other.turnOff(AgentTool::claudeCode);
    EXPECT_EQ(parsed(marked.home / ".claude/settings.json"), json::object());
}

// The user configuration is read again only when it changed; a change in place, of the same
// length, counts, and so does a repair of a broken file.
TEST_F(ClaudeCode, StateSeesEveryChangeOfTheUserConfiguration) {
    // Truncates and refills the same file instead of replacing it, so its identity stays the same.
    // The first call creates the file. The stream closes when the lambda returns, so the text is
    // on file before state() looks.
    auto writeInPlace = [&](const std::string& text) {
        std::ofstream file(userConfiguration(), std::ios::in | std::ios::out | std::ios::trunc);
        file << text;
    };
    const std::string slack = R"({"mcpServers":{"a":{"command":"npx","args":["slack-mcp-server"]}}})";
    const std::string teams = R"({"mcpServers":{"a":{"command":"npx","args":["mcp-teams-server"]}}})";
    // With equal lengths the file size can't give the change away.
    ASSERT_EQ(slack.size(), teams.size());
    writeInPlace(slack);
    EXPECT_EQ(
        configurator.state(AgentTool::claudeCode),
        AgentToolState::ready(false, {{"a", ConnectorCatalog::slack(), ServerCoverage::notPolished, false}}));
    // Nothing changed since the last call, so the answer must be the same as after the first
    // reading.
    EXPECT_EQ(
        configurator.state(AgentTool::claudeCode),
        AgentToolState::ready(false, {{"a", ConnectorCatalog::slack(), ServerCoverage::notPolished, false}}));
    writeInPlace(teams);
    EXPECT_EQ(
        configurator.state(AgentTool::claudeCode),
        AgentToolState::ready(false, {{"a", ConnectorCatalog::teams(), ServerCoverage::notPolished, false}}));
    // Valid JSON of the wrong shape. The error must not stick: the next write repairs the file and
    // state() has to see that.
    writeInPlace("{\"projects\": 7}");
    EXPECT_EQ(configurator.state(AgentTool::claudeCode),
              AgentToolState::unreadable(userConfiguration(), "\"projects\" isn't a JSON object."));
    // The server is declared inside a project and has a URL in place of a command, which is what
    // the last true below stands for. Project /a has no mcpServers, and that is allowed.
    writeInPlace(
        R"({"projects":{"/b":{"mcpServers":{"x":{"url":"https://mcp.slack.com/mcp"}}},"/a":{"history":[]}}})");
    EXPECT_EQ(
        configurator.state(AgentTool::claudeCode),
        AgentToolState::ready(false, {{"x", ConnectorCatalog::slack(), ServerCoverage::notPolished, true}}));
}

} // namespace
} // namespace corvelle
