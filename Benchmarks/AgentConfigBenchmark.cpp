// Reading and turning on the coding tool over a large user configuration. Its
// ~/.claude.json grows with every project and conversation, so the reconciliation that
// runs every minute must stay cheap, and must write nothing when nothing changed.
#include "CorvelleAgents/Config/AgentConfigurator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

using corvelle::AgentConfigurator;
using corvelle::AgentPaths;
using corvelle::AgentTool;
namespace fs = std::filesystem;

// A home folder holding a ~/.claude.json of about `bytes` bytes: many projects with long
// histories and a few messaging servers among other servers.
class LargeHome {
public:
    // Throws when the temporary folder cannot be made. The configuration is built in memory first
    // and written in one go at the end. `bytes` is a target that the finished file reaches or
    // passes, not an exact size.
    explicit LargeHome(size_t bytes) {
        std::string pattern = "/tmp/cvb.XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // `pattern` holds the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        home_ = pattern;

        // The numbers sit at the edges of what JSON readers keep: 18446744073709551615 is the
        // largest unsigned 64-bit integer, which a double cannot hold, and 0.30000000000000004
        // needs all 17 significant digits.
        nlohmann::json config = {
            {"numStartups", 412},
            {"userID", "6f1e0b0c5d9a4e1bb0a3c2d1e0f9a8b7"},
            {"statsig", {{"counter", 18446744073709551615ULL}, {"ratio", 0.30000000000000004}}},
            {"mcpServers",
             {{"slack", {{"command", "npx"}, {"args", {"-y", "@modelcontextprotocol/server-slack"}}}},
              {"github", {{"type", "http"}, {"url", "https://api.githubcopilot.com/mcp/"}}},
              {"slack-hosted", {{"type", "http"}, {"url", "https://mcp.slack.com/mcp"}}}}},
        };
        // This adds a null member, which becomes an object at the first assignment by key below.
        // The reference stays valid because nothing else is added to `config` after it.
        nlohmann::json& projects = config["projects"];
        size_t size = config.dump().size();
        // `size` is a running estimate, which avoids dumping the whole growing document again for
        // each project.
        for (size_t index = 0; size < bytes; ++index) {
            nlohmann::json history = nlohmann::json::array();
            for (int turn = 0; turn < 40; ++turn)
                history.push_back(
                    {{"display", "refactor the request handler and add tests, step " + std::to_string(turn)},
                     {"pastedContents", nlohmann::json::object()}});
            nlohmann::json project = {{"allowedTools", {"Bash(git status)", "Edit"}},
                                      {"history", std::move(history)},
                                      {"lastCost", 0.123456789 * static_cast<double>(index)},
                                      {"lastTotalInputTokens", 1099511627776ULL + index}};
            // Projects 0, 50, 100 and so on have servers of their own. The index makes the
            // messaging server's name differ between projects (whatsapp-0, whatsapp-50), while
            // `files` repeats under the same name.
            if (index % 50 == 0)
                project["mcpServers"] = {
                    {"whatsapp-" + std::to_string(index),
                     {{"command", "uv"}, {"args", {"run", "/opt/whatsapp-mcp/main.py"}}}},
                    {"files", {{"command", "npx"}, {"args", {"server-filesystem", "/"}}}}};
            // Counted without the project's key and the deeper indentation it gets inside
            // `config`, so the written file comes out somewhat larger than the count.
            size += project.dump(2).size();
            projects["/home/ann/src/project-" + std::to_string(index)] = std::move(project);
        }
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk from here on.
        std::ofstream(home_ / ".claude.json") << config.dump(2) << "\n";
        fs::create_directories(home_ / ".claude");
        std::ofstream(home_ / ".claude/settings.json") << R"({"model": "opus", "hooks": {}})"
                                                       << "\n";
    }
    // The error_code overload reports a failed removal without throwing, as a destructor must not
    // throw.
    ~LargeHome() {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    const fs::path& home() const { return home_; }
    size_t configurationBytes() const { return fs::file_size(home_ / ".claude.json"); }

private:
    fs::path home_;
};

// Built at the first call and shared by all the benchmarks here. Each of them calls it before its
// loop, so building the 6,291,456-byte target file is not timed. What one benchmark writes stays
// for the next, so each one sets up the on or off state it needs.
LargeHome& home() {
    static LargeHome instance(6 * 1024 * 1024);
    return instance;
}

// The word `struct` is needed because the function stat hides the type of the same name.
struct stat statOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// A file that cannot be opened gives an empty string, on which nlohmann::json::parse throws.
std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The file changed before every call (a new modification time): state(of:) against a full
// nlohmann-json parse of the same file, read in the same iteration. ratio = state / parse.
void StateOfClaudeCodeChanged(benchmark::State& state) {
    const AgentConfigurator configurator{AgentPaths{home().home()}};
    const fs::path file = home().home() / ".claude.json";
    double stateSeconds = 0;
    double parseSeconds = 0;
    // Stepping a fixed time by one second (1700000000, then 1700000001) makes each iteration's
    // modification time differ from the last, however fast the loop runs. The contents stay the
    // same.
    long long second = 1700000000;
    for (auto _ : state) {
        // Keeps the time change and the comparison parse out of the benchmark's own time; the
        // parse is timed by hand instead.
        state.PauseTiming();
        const timespec times[2] = {{second, 0}, {second, 0}};
        ++second;
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(readAll(file)));
        const auto middle = std::chrono::steady_clock::now();
        state.ResumeTiming();
        benchmark::DoNotOptimize(configurator.state(AgentTool::claudeCode));
        const auto end = std::chrono::steady_clock::now();
        parseSeconds += std::chrono::duration<double>(middle - start).count();
        stateSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["state_ms"] = stateSeconds * 1000 / count;
    state.counters["parse_ms"] = parseSeconds * 1000 / count;
    // A ratio of sums, so the iteration count cancels out: 12 ms for state against 48 ms for the
    // parse gives 0.25.
    state.counters["ratio"] = stateSeconds / parseSeconds;
    state.counters["fileMB"] = static_cast<double>(home().configurationBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(StateOfClaudeCodeChanged)->Unit(benchmark::kMillisecond);

// The application's minute-by-minute check of a file that did not change.
void StateOfClaudeCodeUnchanged(benchmark::State& state) {
    const AgentConfigurator configurator{AgentPaths{home().home()}};
    // An untimed first call on the same configurator, so that the loop measures repeated checks.
    configurator.state(AgentTool::claudeCode);
    for (auto _ : state)
        benchmark::DoNotOptimize(configurator.state(AgentTool::claudeCode));
    state.counters["fileMB"] = static_cast<double>(home().configurationBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(StateOfClaudeCodeUnchanged)->Unit(benchmark::kMicrosecond);

// The reconciliation's usual case: already on, so nothing may be written.
void TurnOnClaudeCodeAlreadyOn(benchmark::State& state) {
    const AgentConfigurator configurator{AgentPaths{home().home()}};
    const fs::path settings = home().home() / ".claude/settings.json";
    // Has to come before the first statOf: if the hook is not installed yet, this call may write
    // the settings, and that write must not count against the loop.
    configurator.turnOn(AgentTool::claudeCode);
    const struct stat before = statOf(settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(configurator.turnOn(AgentTool::claudeCode));
    const struct stat after = statOf(settings);
    // A file replaced by renaming shows a new inode, and one rewritten in place shows a new
    // modification time. Nanoseconds are compared too, since two writes can fall within one
    // second.
    if (after.st_ino != before.st_ino || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec)
        state.SkipWithError("turning on an already configured tool wrote the settings");
    // A flag rather than a count: 1 means that the path now leads to a different inode.
    state.counters["writes"] = after.st_ino == before.st_ino ? 0 : 1;
}
BENCHMARK(TurnOnClaudeCodeAlreadyOn)->Unit(benchmark::kMillisecond);

// Installing the hook: read both files, list the servers, back up and write the settings.
void TurnOnClaudeCode(benchmark::State& state) {
    const AgentConfigurator configurator{AgentPaths{home().home()}};
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the previous iteration's installation outside the timed part. Without it, the
        // iterations after the first would measure the already-on case.
        configurator.turnOff(AgentTool::claudeCode);
        state.ResumeTiming();
        benchmark::DoNotOptimize(configurator.turnOn(AgentTool::claudeCode));
    }
}
BENCHMARK(TurnOnClaudeCode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
