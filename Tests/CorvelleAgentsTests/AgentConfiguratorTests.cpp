/*
 * Checks turning the Corvelle proxy on and off in the JSON config files of several agent tools,
 * using a temporary folder as the home. A table gives each tool's file, its top-level key and the
 * servers expected in it, and the parameterised tests run once per table row. They write a config,
 * then compare what state() reports, what turnOn() returns and what lands on disk, including
 * backups. Two plain tests at the end use the Cursor file for a wrapping whose connector the
 * catalog lacks and for a file with bytes after a NUL.
 */
#include "ConfigTestSupport.h"
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/AgentConfigurator.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

namespace fs = std::filesystem;
using namespace corvelle::testing;
using nlohmann::json;
using Names = std::vector<std::string>;

// One server that state() should report. A row with isRemote set is expected as unsupported
// whether the tool is on or off.
struct ServerRow {
    std::string name;
    std::string connectorID;
    bool isRemote = false;
};

// Everything the parameterised tests need for one tool. The install folder need not be the file's
// direct parent: for VSCode the file sits in .config/Code/User, while .config/Code decides whether
// the tool is installed.
struct ToolCase {
    std::string label;
    AgentTool tool;
    fs::path file;          // relative to home
    fs::path installFolder; // relative to home
    std::string fixture;
    std::string key;
    std::vector<ServerRow> servers; // recognised, ascending by name
    // Names turnOn() should return, in that order. Remote servers are recognised but not wrapped,
    // so Cursor lists slack and whatsapp here but not slack-hosted.
    Names wrapped;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of a dump of
// the struct.
void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.label;
}

const std::vector<ToolCase>& toolCases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<ToolCase> cases{
        {"Cursor",
         AgentTool::cursor,
         ".cursor/mcp.json",
         ".cursor",
         "cursor-mcp.json",
         "mcpServers",
         {{"slack", "slack"}, {"slack-hosted", "slack", true}, {"whatsapp", "whatsapp"}},
         {"slack", "whatsapp"}},
        {"ClaudeDesktop",
         AgentTool::claudeDesktop,
         ".config/Claude/claude_desktop_config.json",
         ".config/Claude",
         "claude_desktop_config.json",
         "mcpServers",
         {{"discord", "discord"}, {"gmail", "gmail"}, {"telegram", "telegram"}},
         {"discord", "gmail", "telegram"}},
        // The Discord URL names no hosted server, and the "mcpServers" key is not VS Code's.
        {"VSCode",
         AgentTool::vsCode,
         ".config/Code/User/mcp.json",
         ".config/Code",
         "vscode-mcp.json",
         "servers",
         {{"slack", "slack"}, {"teams", "teams"}},
         {"slack", "teams"}},
    };
    return cases;
}

// Turns table rows into the list state() should give. With on set, Cursor's slack becomes polished
// while slack-hosted stays remoteUnsupported.
std::vector<ConfiguredServer> expectedServers(const ToolCase& c, bool on) {
    std::vector<ConfiguredServer> servers;
    for (const auto& row : c.servers) {
        const auto coverage = row.isRemote ? ServerCoverage::remoteUnsupported
                              : on         ? ServerCoverage::polished
                                           : ServerCoverage::notPolished;
        // The lookup result is dereferenced unchecked, so each connectorID in the table must exist
        // in the catalog.
        servers.push_back(
            {row.name, *ConnectorCatalog::connectorWithID(row.connectorID), coverage, row.isRemote});
    }
    return servers;
}

// Gives each test its own temporary home. Members are initialised in declaration order, so dir
// must come before paths, and paths before configurator.
class ServersFileTools : public ::testing::TestWithParam<ToolCase> {
protected:
    TempDir dir;
    AgentPaths paths{dir.path()};
    AgentConfigurator configurator{paths};
    fs::path file() const { return dir / GetParam().file; }
};

TEST_P(ServersFileTools, TurningOnThenOffGivesEveryEntryBack) {
    const auto& c = GetParam();
    const std::string original = fixture(c.fixture);
    writeFile(file(), original);
    // A private mode set up front lets the later checks show that both the rewritten file and its
    // backup keep 0600.
    fs::permissions(file(), fs::perms(0600));

    EXPECT_EQ(configurator.state(c.tool), AgentToolState::ready(false, expectedServers(c, false)));

    EXPECT_EQ(configurator.turnOn(c.tool), c.wrapped);
    const json before = json::parse(original);
    const json after = parsed(file());
    EXPECT_EQ(mode(file()), 0600u);
    // Top-level settings beside the servers key must come through the rewrite unchanged.
    for (const auto& [key, value] : before.items())
        if (key != c.key) {
            EXPECT_EQ(after.at(key), value) << key;
        }
    for (const auto& [name, entry] : before.at(c.key).items()) {
        const json& now = after.at(c.key).at(name);
        const bool wrapped = std::find(c.wrapped.begin(), c.wrapped.end(), name) != c.wrapped.end();
        if (!wrapped) {
            EXPECT_EQ(now, entry) << name;
            continue;
        }
        EXPECT_EQ(now.at("command"), paths.shim().string());
        const Names args = now.at("args");
        // An assertion that ends the test, because args[8] below would read out of range on a
        // shorter list.
        ASSERT_GE(args.size(), 9u);
        EXPECT_EQ(Names(args.begin(), args.begin() + 5),
                  (Names{"proxy", "--agent", std::string(rawValue(c.tool)), "--server", name}));
        // The wrapped arguments run proxy, --agent, tool, --server, name, --connector, id, --, and
        // then the original command, which puts that command at index 8.
        EXPECT_EQ(args[8], entry.at("command"));
        for (const auto& [entryKey, value] : entry.items())
            if (entryKey != "command" && entryKey != "args") {
                EXPECT_EQ(now.at(entryKey), value) << name;
            }
    }

    // Exactly one backup, holding the file as it was, as private as it was.
    const fs::path backup = paths.configBackup(file(), c.tool);
    EXPECT_EQ(entries(paths.configBackups()), Names{backup.filename().string()});
    EXPECT_EQ(readFile(backup), original);
    EXPECT_EQ(mode(backup), 0600u);

    // The tool counts as on even where a remote server such as slack-hosted stays uncovered.
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::ready(true, expectedServers(c, true)));

    // Already on: nothing to write.
    const auto written = version(file());
    EXPECT_EQ(configurator.turnOn(c.tool), Names{});
    EXPECT_EQ(version(file()), written);

    configurator.turnOff(c.tool);
    // Compared as parsed JSON, so the round trip must restore the content but not the original
    // spacing or key order.
    EXPECT_EQ(parsed(file()), before);
    EXPECT_EQ(mode(file()), 0600u);
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::ready(false, expectedServers(c, false)));

    const auto unwrapped = version(file());
    configurator.turnOff(c.tool);
    EXPECT_EQ(version(file()), unwrapped);

    // A second round keeps the first backup.
    EXPECT_EQ(configurator.turnOn(c.tool), c.wrapped);
    // Compared byte for byte: the backup must still be the user's first file, not the one
    // turnOff() wrote.
    EXPECT_EQ(readFile(backup), original);
    EXPECT_EQ(entries(paths.configBackups()), Names{backup.filename().string()});
    // The config must be alone in its folder, with no temporary file left beside it.
    EXPECT_EQ(entries(file().parent_path()), Names{file().filename().string()});
}

TEST_P(ServersFileTools, InstalledWithoutAFileOrNotInstalled) {
    const auto& c = GetParam();
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::notInstalled());
    EXPECT_EQ(configurator.turnOn(c.tool), Names{});
    configurator.turnOff(c.tool);
    EXPECT_FALSE(fs::exists(dir / c.installFolder));

    // A link to a folder counts as installed.
    fs::create_directories(dir / "elsewhere");
    fs::create_directories((dir / c.installFolder).parent_path());
    fs::create_directory_symlink(dir / "elsewhere", dir / c.installFolder);
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::ready(false, {}));
    EXPECT_EQ(configurator.turnOn(c.tool), Names{});
    configurator.turnOff(c.tool);
    EXPECT_EQ(entries(dir / "elsewhere"), Names{});
    EXPECT_FALSE(fs::exists(paths.support()));

    // A file in place of the folder is no installation.
    fs::remove(dir / c.installFolder);
    writeFile(dir / c.installFolder, "");
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::notInstalled());
}

TEST_P(ServersFileTools, UnreadableFilesAreReportedAndNeverWritten) {
    const auto& c = GetParam();
    // The arguments have no "--", so there is no original command to restore and the whole file is
    // refused.
    const std::string wrappedWithoutCommand = "{\"" + c.key +
                                              "\": {\"chat\": {\"command\": \"/x/corvelle-agent\", \"args\": "
                                              "[\"proxy\", \"--server\", \"x\"]}}}";
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"{\n  // my servers\n  \"" + c.key + "\": {}\n}", std::string(notPlainJSONReason)},
        {"{\"" + c.key + "\": {\"slack\": {\"command\": \"npx\", \"args\": [\"slack-mcp-server\",]}}}",
         std::string(notPlainJSONReason)},
        {"", std::string(notPlainJSONReason)},
        {"[]", std::string(topLevelNotObjectReason)},
        {"{\"" + c.key + "\": [\"slack\"]}", "\"" + c.key + "\" isn't a JSON object."},
        {wrappedWithoutCommand,
         "Server \"chat\" runs the Corvelle proxy without its original command after \"--\"."},
    };
    for (const auto& bad : cases) {
        writeFile(file(), bad.text);
        const auto written = version(file());
        EXPECT_EQ(configurator.state(c.tool), AgentToolState::unreadable(file(), bad.reason)) << bad.text;
        for (int step = 0; step < 2; ++step) {
            try {
                // The cast gives both arms of the conditional the type void.
                step == 0 ? (void)configurator.turnOn(c.tool) : configurator.turnOff(c.tool);
                ADD_FAILURE() << "changed " << bad.text;
            } catch (const AgentConfigError& error) {
                // The error must carry the same reason that state() reported.
                EXPECT_EQ(error, AgentConfigError::unreadable(file(), bad.reason));
            }
        }
        EXPECT_EQ(readFile(file()), bad.text);
        EXPECT_EQ(version(file()), written);
        EXPECT_FALSE(fs::exists(paths.configBackups()));
    }
}

TEST_P(ServersFileTools, AFailedWriteLeavesTheFileAsItWas) {
    const auto& c = GetParam();
    const std::string original = fixture(c.fixture);
    writeFile(file(), original);
    // The backup cannot be made: the support folder is a file. This stops root too.
    writeFile(paths.support(), "not a folder");

    // The backup comes before the rewrite, so failing to make it must leave the config untouched.
    EXPECT_THROW(configurator.turnOn(c.tool), fs::filesystem_error);
    EXPECT_EQ(readFile(file()), original);
    EXPECT_EQ(entries(file().parent_path()), Names{file().filename().string()});
    EXPECT_EQ(configurator.state(c.tool), AgentToolState::ready(false, expectedServers(c, false)));
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(AgentConfigurator, ServersFileTools, ::testing::ValuesIn(toolCases()),
                         [](const auto& info) { return info.param.label; });

TEST(AgentConfigurator, WrappingsOfConnectorsTheCatalogLacksAreLeftOutAndRepaired) {
    TempDir dir;
    const AgentPaths paths{dir.path()};
    const fs::path file = dir / ".cursor/mcp.json";
    const json entry = {{"command", paths.shim().string()},
                        {"args",
                         {"proxy", "--agent", "cursor", "--server", "irc", "--connector", "irc", "--", "npx",
                          "-y", "irc-mcp"}},
                        {"env", {{"IRC_NICK", "ann"}}}};
    writeFile(file, json{{"mcpServers", {{"irc", entry}}}}.dump());
    const AgentConfigurator configurator{paths};

    EXPECT_EQ(configurator.state(AgentTool::cursor), AgentToolState::ready(false, {}));
    // The list is empty because nothing was newly wrapped, yet the call does rewrite the file: the
    // irc entry gets back npx and its two arguments, and its env stays.
    EXPECT_EQ(configurator.turnOn(AgentTool::cursor), Names{});
    EXPECT_EQ(parsed(file)["mcpServers"]["irc"],
              (json{{"command", "npx"}, {"args", {"-y", "irc-mcp"}}, {"env", {{"IRC_NICK", "ann"}}}}));
    EXPECT_TRUE(fs::exists(paths.configBackup(file, AgentTool::cursor)));
}

// A file with bytes after a NUL is unreadable, and so never rewritten without its tail.
TEST(AgentConfigurator, HalfReadableFilesAreNeverWritten) {
    TempDir dir;
    const AgentConfigurator configurator{AgentPaths{dir.path()}};
    const fs::path file = dir / ".cursor/mcp.json";
    fs::create_directories(file.parent_path());
    // The explicit length of 15 counts the leading NUL and the 14 characters after it. Without it
    // the string would end at the NUL and the tail would be lost.
    const std::string text = fixture("cursor-mcp.json") + std::string("\0{\"keep\": true}", 15);
    writeFile(file, text);
    EXPECT_EQ(configurator.state(AgentTool::cursor),
              AgentToolState::unreadable(file, std::string(notPlainJSONReason)));
    EXPECT_THROW(configurator.turnOn(AgentTool::cursor), AgentConfigError);
    EXPECT_EQ(readFile(file), text);
}

} // namespace
} // namespace corvelle
