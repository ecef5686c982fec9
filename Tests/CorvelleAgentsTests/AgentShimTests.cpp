/*
 * Checks the shell launcher that AgentShim writes, first as text and then by running it from a
 * temporary folder. A shell saves its process id beside the launcher and execs it, while small
 * recorder scripts take the place of the agent tool and of a wrapped server. A recorder notes its
 * own process id and arguments, so equal ids show that the launcher was replaced by the program.
 * Old records are removed before each run so that a stale one cannot pass for a new one.
 */
#include "ConfigTestSupport.h"
#include "CorvelleAgents/Config/AgentShim.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace corvelle {
namespace {

namespace fs = std::filesystem;
using namespace corvelle::testing;
using Words = std::vector<std::string>;

TEST(AgentShim, ScriptIsExactlyTheLauncher) {
    EXPECT_EQ(AgentShim::script("/opt/Corvelle/bin/corvelle-agent"),
              R"SH(#!/bin/sh
# Corvelle agent launcher. AI tool configurations run this file, and Corvelle rewrites it each time
# the app starts. Without Corvelle, MCP servers it wraps run directly and the hook does nothing.
agent='/opt/Corvelle/bin/corvelle-agent'
if [ -x "$agent" ]; then
  exec "$agent" "$@"
fi
if [ "$1" = "proxy" ]; then
  shift
  # Flags come in name/value pairs: a "--" where a value stands is the separator only
  # when no "--" stands where a name does.
  at= first= n=0
  for arg do
    n=$((n + 1))
    if [ "$arg" = "--" ]; then
      if [ $((n % 2)) -eq 1 ]; then at=$n; break; fi
      [ -n "$first" ] || first=$n
    fi
  done
  at=${at:-$first}
  if [ -n "$at" ] && [ "$at" -lt "$#" ]; then
    shift "$at"
    exec "$@"
  fi
  echo "corvelle-agent: no server command after --" >&2
  exit 1
fi
exit 0
)SH");
    // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped quote
    // added and the word opened again: it's becomes 'it'\''s'. The line feeds in the searched text
    // require the assignment to fill a whole line.
    EXPECT_NE(AgentShim::script("/a/it's/corvelle-agent").find("\nagent='/a/it'\\''s/corvelle-agent'\n"),
              std::string::npos);
}

TEST(AgentShim, InstallReplacesTheLauncherAsAnExecutable) {
    TempDir dir;
    const AgentPaths paths{dir.path()};
    AgentShim::install("/first/corvelle-agent", paths);
    EXPECT_EQ(readFile(paths.shim()), AgentShim::script("/first/corvelle-agent"));
    EXPECT_EQ(mode(paths.shim()), 0755u);

    // Without its execute bits the launcher could not be started, so the second install has to
    // restore the mode as well as the text.
    fs::permissions(paths.shim(), fs::perms(0600));
    AgentShim::install("/moved/corvelle-agent", paths);
    EXPECT_EQ(readFile(paths.shim()), AgentShim::script("/moved/corvelle-agent"));
    EXPECT_EQ(mode(paths.shim()), 0755u);
    EXPECT_EQ(entries(paths.shim().parent_path()), Words{"corvelle-agent"});

    // A folder that cannot be made is reported.
    writeFile(dir / "file", "");
    EXPECT_THROW(AgentShim::install("/x/corvelle-agent", AgentPaths{dir / "file"}), fs::filesystem_error);
}

// Only the last path component counts, compared in full and by case. Trailing slashes are skipped,
// so "/a b/corvelle-agent//" matches, while "/corvelle-agent/x" ends in "x" and does not.
TEST(AgentShim, RecognisesTheAgentExecutableByName) {
    for (const char* path :
         {"corvelle-agent", "/a/b/corvelle-agent", "/a b/corvelle-agent//", "./corvelle-agent"})
        EXPECT_TRUE(AgentShim::isAgentExecutable(path)) << path;
    for (const char* path :
         {"", "/", "corvelle-agent.sh", "/corvelle-agent/x", "Corvelle-Agent", "xcorvelle-agent"})
        EXPECT_FALSE(AgentShim::isAgentExecutable(path)) << path;
}

struct LauncherRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the launcher through a shell that records its own process id and then execs it,
// so a program that reports the same id was exec'd in its place, not started as a child.
LauncherRun runLauncher(const TempDir& dir, const fs::path& launcher, const Words& arguments) {
    // The word after the -c text becomes $0, here the launcher, and the rest become $@, so the
    // process id lands in the launcher's path plus ".pid". std::system parses the command with a
    // shell of its own, hence the quoting of each word.
    std::string command =
        "/bin/sh -c 'echo $$ > \"$0.pid\"; exec \"$0\" \"$@\"' " + AgentShim::singleQuoted(launcher.string());
    for (const auto& word : arguments)
        command += " " + AgentShim::singleQuoted(word);
    command += " >" + AgentShim::singleQuoted((dir / "out").string()) + " 2>" +
               AgentShim::singleQuoted((dir / "err").string()) + " </dev/null";
    // The result is a wait status, not an exit code, so it is decoded; -1 marks a run that a
    // signal ended.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out"), readFile(dir / "err")};
}

// A stand-in program that writes its process id and arguments, one per line, to `record`.
void writeRecorder(const fs::path& program, const fs::path& record) {
    // printf repeats its format for each argument, which gives one line apiece; an argument
    // holding a line feed would span two.
    writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$@\" > " +
                           AgentShim::singleQuoted(record.string()) + "\necho ran\n");
    fs::permissions(program, fs::perms(0755));
}

// Returns only lines ended by a line feed. Empty lines are kept, so an empty argument stays
// visible.
Words recorded(const fs::path& record) {
    Words lines;
    std::string text = readFile(record), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

TEST(AgentShim, RunsTheAgentToolWhenTheApplicationIsThere) {
    TempDir dir;
    const AgentPaths paths{dir / "home"};
    // The blank and the quote in this path put the launcher's quoting to the test in a real run.
    const fs::path agent = dir / "Corvelle's build/bin/corvelle-agent";
    writeRecorder(agent, dir / "agent-record");
    AgentShim::install(agent, paths);

    for (const Words& arguments : {Words{"proxy", "--agent", "cursor", "--server", "slack", "--connector",
                                         "slack", "--", "npx", "-y", "a b"},
                                   Words{"hook", "--agent", "claude-code"}, Words{}}) {
        fs::remove(dir / "agent-record");
        const LauncherRun run = runLauncher(dir, paths.shim(), arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "ran\n");
        Words expected{readFile(fs::path(paths.shim().string() + ".pid"))};
        expected.front().pop_back(); // line feed of the pid file
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(recorded(dir / "agent-record"), expected);
    }
}

TEST(AgentShim, FallsBackWithoutTheApplication) {
    TempDir dir;
    const AgentPaths paths{dir / "home"};
    const std::string server = (dir / "server").string();
    writeRecorder(server, dir / "server-record");
    // An agent tool that is present but not executable counts as missing.
    writeFile(dir / "app/corvelle-agent", "#!/bin/sh\necho wrong\n");
    fs::permissions(dir / "app/corvelle-agent", fs::perms(0644));

    const std::string noCommand = "corvelle-agent: no server command after --\n";
    struct Case {
        const char* what;
        Words arguments;
        int status;
        std::string err;
        // An empty list still demands a run, one without arguments.
        std::optional<Words> serverArguments; // nothing: the server must not run
    };
    // Positions count from the word after "proxy". In "wrapped server" the "--" is word 7, an odd
    // place where a name stands, so 7 words are dropped and the server runs. In "server named --"
    // word 4 is only remembered and word 7 wins; in "odd flags" the remembered word 4 is used.
    // With nothing after "--", position 7 is not below the count of 7, which gives the error.
    const Case cases[] = {
        {"wrapped server",
         {"proxy", "--agent", "cursor", "--server", "slack", "--connector", "slack", "--", server, "one",
          "two words"},
         0,
         "",
         Words{"one", "two words"}},
        {"server named --",
         {"proxy", "--agent", "cursor", "--server", "--", "--connector", "slack", "--", server, "x"},
         0,
         "",
         Words{"x"}},
        {"-- among the server's own arguments", {"proxy", "--", server, "--", "y"}, 0, "", Words{"--", "y"}},
        {"odd flags", {"proxy", "--agent", "cursor", "--server", "--", server}, 0, "", Words{}},
        {"nothing after --",
         {"proxy", "--agent", "cursor", "--server", "s", "--connector", "slack", "--"},
         1,
         noCommand,
         std::nullopt},
        {"no --", {"proxy", "--agent", "cursor", server}, 1, noCommand, std::nullopt},
        {"hook", {"hook", "--agent", "claude-code"}, 0, "", std::nullopt},
        {"no arguments", {}, 0, "", std::nullopt},
    };
    // The first path does not exist at all, and install must still write a launcher for it.
    for (const fs::path& agent : {dir / "nowhere/corvelle-agent", dir / "app/corvelle-agent"}) {
        AgentShim::install(agent, paths);
        for (const auto& c : cases) {
            fs::remove(dir / "server-record");
            const LauncherRun run = runLauncher(dir, paths.shim(), c.arguments);
            EXPECT_EQ(run.status, c.status) << c.what;
            EXPECT_EQ(run.err, c.err) << c.what;
            if (!c.serverArguments) {
                EXPECT_EQ(run.out, "") << c.what;
                EXPECT_FALSE(fs::exists(dir / "server-record")) << c.what;
                continue;
            }
            EXPECT_EQ(run.out, "ran\n") << c.what;
            const Words lines = recorded(dir / "server-record");
            ASSERT_FALSE(lines.empty()) << c.what;
            std::string pid = readFile(fs::path(paths.shim().string() + ".pid"));
            pid.pop_back();
            EXPECT_EQ(lines.front(), pid) << c.what;
            EXPECT_EQ(Words(lines.begin() + 1, lines.end()), *c.serverArguments) << c.what;
        }
    }
}

} // namespace
} // namespace corvelle
