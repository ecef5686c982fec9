/*
 * Checks how JSON configuration files of agent tools are read, backed up and replaced on a real
 * temporary folder. read separates a file that is missing, which gives nullopt, from one that is
 * present but unusable, which throws AgentConfigError with a reason. write turns the document into
 * text, saves the existing file once as a backup and then replaces it, so a failure at an earlier
 * step leaves the original untouched. The tests also cover AtomicFile, which does the replacing,
 * and the backup names made by AgentPaths.
 */
#include "ConfigTestSupport.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAgents/System/AtomicFile.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvelle {
namespace {

namespace fs = std::filesystem;
using namespace corvelle::testing;
using nlohmann::json;

const std::string notPlain(notPlainJSONReason);
const std::string notObject(topLevelNotObjectReason);

// Three paths count as missing: an absent file, a link whose target is absent, and a path that
// leads through a regular file. An existing but empty file is not missing; it is refused as not
// plain JSON.
TEST(JSONConfigFile, ReadTellsMissingFromUnusable) {
    TempDir dir;
    EXPECT_EQ(JSONConfigFile{dir / "absent.json"}.read(), std::nullopt);
    fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
    EXPECT_EQ(JSONConfigFile{dir / "dangling.json"}.read(), std::nullopt);
    writeFile(dir / "file", "x");
    EXPECT_EQ(JSONConfigFile{dir / "file/inside.json"}.read(), std::nullopt);

    struct Case {
        std::string text;
        std::string reason;
    };
    // Two reasons are told apart: text that is not strict JSON, including comments, trailing
    // commas and invalid UTF-8, and valid JSON whose top level is no object. The last row nests
    // 100000 arrays, which must end in the same refusal and not exhaust the stack.
    const Case cases[] = {
        {"", notPlain},
        {"42", notObject},
        {"[1, 2]", notObject},
        {"\"text\"", notObject},
        {"null", notObject},
        {"{\n  // a comment\n  \"a\": 1\n}", notPlain},
        {"{\"a\": 1, /* block */ \"b\": 2}", notPlain},
        {"{\"a\": [1, 2,],}", notPlain},
        {"{\"a\": 1,}", notPlain},
        {"{\"a\": {\"b\": 1}", notPlain},
        {"{\"a\": \"\xff\xfe\"}", notPlain},
        {"{\"a\": 1} trailing", notPlain},
        // nlohmann-json stops at a NUL and would let the tail be lost at the next write.
        {std::string("{\"mcpServers\": {}}\0{\"other\": 1}", 30), notPlain},
        {"{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", notPlain},
    };
    for (const auto& c : cases) {
        writeFile(dir / "config.json", c.text);
        // Caught by hand because the content of the error is compared, not just its type.
        try {
            JSONConfigFile{dir / "config.json"}.read();
            ADD_FAILURE() << "read accepted " << c.text;
        } catch (const AgentConfigError& error) {
            EXPECT_EQ(error, AgentConfigError::unreadable(dir / "config.json", c.reason)) << c.text;
            EXPECT_EQ(error.errorDescription(),
                      "Corvelle can't read " + (dir / "config.json").string() + ": " + c.reason);
        }
    }

    // Present but not readable as a file: the platform's reason.
    fs::create_directories(dir / "folder.json");
    try {
        JSONConfigFile{dir / "folder.json"}.read();
        ADD_FAILURE() << "a folder was read";
    } catch (const AgentConfigError& error) {
        EXPECT_EQ(error.file(), dir / "folder.json");
        EXPECT_EQ(error.reason(), std::error_code(EISDIR, std::generic_category()).message() + ".");
    }

    // A leading byte-order mark is skipped, not treated as broken JSON.
    writeFile(dir / "config.json", "\xEF\xBB\xBF{\"a\": 1}");
    EXPECT_EQ(JSONConfigFile{dir / "config.json"}.read(), json({{"a", 1}}));
}

TEST(JSONConfigFile, WritesSortedPrettyTextThatKeepsEveryValue) {
    TempDir dir;
    const auto original = parsed(fixturePath("cursor-mcp.json"));
    JSONConfigFile file{dir / "mcp.json"};
    file.write(original, dir / "backups/mcp.json");
    const std::string text = readFile(dir / "mcp.json");

    EXPECT_EQ(JSONConfigFile{dir / "mcp.json"}.read(), original);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Together with the line above, this demands exactly one newline at the end.
    EXPECT_NE(text[text.size() - 2], '\n');
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\"cwd\" : \"/opt/notes\""), std::string::npos);
    // Fixes the layout: two spaces per level, a space on both sides of the colon, and sorted keys.
    EXPECT_NE(text.find("\n  \"mcpServers\" : {\n    \"broken-args\" : {"), std::string::npos);
    EXPECT_LT(text.find("\"broken-args\""), text.find("\"github\""));
    EXPECT_LT(text.find("\"mcpServers\""), text.find("\"x-team-settings\""));
    // The limits of 64-bit integers must stay integers. Passed through a double,
    // 9223372036854775807 would be rounded to 9223372036854775808.
    EXPECT_NE(text.find("\"limit\" : 9223372036854775807"), std::string::npos);
    EXPECT_NE(text.find("\"lowest\" : -9223372036854775808"), std::string::npos);
    EXPECT_NE(text.find("\"unsigned\" : 18446744073709551615"), std::string::npos);
    // Doubles are written in a short form that reads back to the same value, so 0.1 does not turn
    // into 0.10000000000000001.
    EXPECT_NE(text.find("\"ratio\" : 0.1,"), std::string::npos);
    EXPECT_NE(text.find("\"note\" : \"ünïcödé ✓"), std::string::npos);

    const json settings = JSONConfigFile{dir / "mcp.json"}.read()->at("x-team-settings");
    EXPECT_EQ(settings.at("pi").get<double>(), 3.141592653589793);
    EXPECT_EQ(settings.at("tiny").get<double>(), 1e-7);
    EXPECT_EQ(settings.at("huge").get<double>(), 1.7976931348623157e308);
    EXPECT_EQ(settings.at("unsigned").get<std::uint64_t>(), 18446744073709551615ULL);

    // Writing what was read gives the same bytes again.
    file.write(*file.read(), dir / "backups/mcp.json");
    EXPECT_EQ(readFile(dir / "mcp.json"), text);
}

TEST(JSONConfigFile, BacksUpOnceAndKeepsPermissions) {
    TempDir dir;
    const fs::path target = dir / "tool/mcp.json";
    const fs::path backup = dir / "support/config-backups/cursor-mcp.json";
    const std::string before = fixture("cursor-mcp.json");
    writeFile(target, before);
    fs::permissions(target, fs::perms(0600));

    // The first write copies the old file to the backup with its mode 0600, and creates the
    // backup's folder open to the owner alone.
    JSONConfigFile{target}.write(json{{"a", 1}}, backup);
    EXPECT_EQ(readFile(backup), before);
    EXPECT_EQ(mode(backup), 0600u);
    EXPECT_EQ(mode(backup.parent_path()), 0700u);
    EXPECT_EQ(mode(target), 0600u);

    // The backup exists by now and is not overwritten, so it still holds the text from before the
    // first write and not {"a":1}.
    JSONConfigFile{target}.write(json{{"b", 2}}, backup);
    EXPECT_EQ(readFile(backup), before);
    EXPECT_EQ(readFile(target), "{\n  \"b\" : 2\n}\n");
    // The listing includes hidden files, so a leftover temporary file would show up here.
    EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"mcp.json"});
    EXPECT_EQ(entries(backup.parent_path()), std::vector<std::string>{"cursor-mcp.json"});

    // Permissions are taken from the file at each write, so a change made between two writes is
    // kept.
    fs::permissions(target, fs::perms(0640));
    JSONConfigFile{target}.write(json::object(), backup);
    EXPECT_EQ(mode(target), 0640u);
    EXPECT_EQ(readFile(target), "{}\n");
}

TEST(JSONConfigFile, NewFileGets644AndNoBackupUntilItExists) {
    TempDir dir;
    const fs::path target = dir / "new/folder/settings.json";
    const fs::path backup = dir / "backups/claude-code-settings.json";
    // A umask of 077 would cut a new file's 0644 down to 0600, so this passes only if the mode is
    // set explicitly. The umask belongs to the whole process and is put back before the checks.
    const mode_t previous = ::umask(077);
    JSONConfigFile{target}.write(json{{"hooks", json::object()}}, backup);
    ::umask(previous);
    EXPECT_EQ(mode(target), 0644u);
    EXPECT_FALSE(fs::exists(backup));

    const std::string first = readFile(target);
    // Now there is a file to save, so this second write makes the backup, with the first write's
    // text and mode.
    JSONConfigFile{target}.write(json{{"x", 1}}, backup);
    EXPECT_EQ(readFile(backup), first);
    EXPECT_EQ(mode(backup), 0644u);
}

TEST(JSONConfigFile, WritesThroughLinksAndNamesTheBackupAfterTheLink) {
    TempDir dir;
    writeFile(dir / "dotfiles/cursor.json", "{\"mcpServers\": {}}");
    fs::create_directories(dir / "home/.cursor");
    // A relative link is resolved from the folder that holds it: from home/.cursor, two levels up
    // lead to dotfiles.
    fs::create_symlink("../../dotfiles/cursor.json", dir / "home/.cursor/mcp.json");
    const AgentPaths paths{dir / "home"};
    // The name comes from the link, mcp.json, and not from its target, cursor.json.
    const fs::path backup = paths.configBackup(dir / "home/.cursor/mcp.json", AgentTool::cursor);
    EXPECT_EQ(backup.filename(), "cursor-mcp.json");

    JSONConfigFile{dir / "home/.cursor/mcp.json"}.write(json{{"edited", true}}, backup);
    // Renaming a new file over the link would turn it into a regular file, so the write has to go
    // to the link's target.
    EXPECT_TRUE(fs::is_symlink(dir / "home/.cursor/mcp.json"));
    EXPECT_EQ(readFile(dir / "dotfiles/cursor.json"), "{\n  \"edited\" : true\n}\n");
    EXPECT_EQ(readFile(backup), "{\"mcpServers\": {}}");

    // A dangling link: its target is created and the link stays.
    fs::create_symlink(dir / "dotfiles/settings.json", dir / "home/settings.json");
    JSONConfigFile{dir / "home/settings.json"}.write(json{{"a", 1}}, dir / "unused-backup");
    EXPECT_TRUE(fs::is_symlink(dir / "home/settings.json"));
    EXPECT_EQ(readFile(dir / "dotfiles/settings.json"), "{\n  \"a\" : 1\n}\n");
    EXPECT_FALSE(fs::exists(dir / "unused-backup"));
}

TEST(JSONConfigFile, FailedWritesLeaveEverythingAsItWas) {
    TempDir dir;
    const std::string before = fixture("claude_desktop_config.json");
    writeFile(dir / "Claude/claude_desktop_config.json", before);
    writeFile(dir / "support", "a file where the backups folder's parent belongs");

    // The backup cannot be made (its folder's parent is a file, which stops root too).
    EXPECT_THROW(JSONConfigFile{dir / "Claude/claude_desktop_config.json"}.write(
                     json{{"a", 1}}, dir / "support/backups/x.json"),
                 fs::filesystem_error);
    // The backup comes before the replacement, so when it fails the original must be unchanged.
    EXPECT_EQ(readFile(dir / "Claude/claude_desktop_config.json"), before);
    EXPECT_EQ(entries(dir / "Claude"), std::vector<std::string>{"claude_desktop_config.json"});

    // The file's folder cannot be created.
    EXPECT_THROW(JSONConfigFile{dir / "support/settings.json"}.write(json{{"a", 1}}, dir / "backup.json"),
                 fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "support"), "a file where the backups folder's parent belongs");

    // The rename cannot replace a folder: the temporary file goes away again.
    writeFile(dir / "target.json/keep", "x");
    // A file cannot be renamed over a folder, so the failure comes after the temporary file has
    // been written; the listing below shows that it was removed.
    EXPECT_THROW(AtomicFile::write("{}\n", dir / "target.json", 0644), fs::filesystem_error);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Claude", "support", "target.json"}));
    EXPECT_EQ(readFile(dir / "target.json/keep"), "x");
}

TEST(JSONConfigFile, InvalidTextInADocumentFailsBeforeAnythingIsWritten) {
    TempDir dir;
    writeFile(dir / "mcp.json", "{}");
    // The byte 0xff never occurs in valid UTF-8, so the document cannot be turned into JSON text.
    // The caller sees the same exception type as for a disk failure.
    json document = {{"path", std::string("/bad\xff")}};
    EXPECT_THROW(JSONConfigFile{dir / "mcp.json"}.write(document, dir / "backup.json"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "mcp.json"), "{}");
}

TEST(AtomicFile, ReplacesWithExactBytesAndPermissions) {
    TempDir dir;
    writeFile(dir / "bin/tool", "old");
    fs::permissions(dir / "bin/tool", fs::perms(0600));
    // The mode passed in wins over the 0600 of the file being replaced.
    AtomicFile::write("new\n", dir / "bin/tool", 0755);
    EXPECT_EQ(readFile(dir / "bin/tool"), "new\n");
    EXPECT_EQ(mode(dir / "bin/tool"), 0755u);

    // Missing parent folders are created, and empty content still produces a file.
    AtomicFile::write("", dir / "made/on/the/way", 0600);
    EXPECT_EQ(readFile(dir / "made/on/the/way"), "");
    EXPECT_EQ(mode(dir / "made/on/the/way"), 0600u);
    EXPECT_EQ(entries(dir / "bin"), std::vector<std::string>{"tool"});
}

// The tool's prefix keeps equal file names apart in the one shared folder: the mcp.json of Cursor
// and that of VS Code become cursor-mcp.json and vscode-mcp.json.
TEST(AgentPaths, ConfigBackupNamesJoinToolAndFile) {
    const AgentPaths paths{"/home/ann"};
    const fs::path backups = "/home/ann/.local/share/Corvelle/config-backups";
    EXPECT_EQ(paths.configBackup("/home/ann/.claude/settings.json", AgentTool::claudeCode),
              backups / "claude-code-settings.json");
    EXPECT_EQ(paths.configBackup("/home/ann/.cursor/mcp.json", AgentTool::cursor),
              backups / "cursor-mcp.json");
    EXPECT_EQ(paths.configBackup("/x/Claude/claude_desktop_config.json", AgentTool::claudeDesktop),
              backups / "claude-desktop-claude_desktop_config.json");
    EXPECT_EQ(paths.configBackup("/x/Code/User/mcp.json", AgentTool::vsCode), backups / "vscode-mcp.json");
}

} // namespace
} // namespace corvelle
