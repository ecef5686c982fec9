// corvelle-agent as a separate process, measured against the same traffic without it.
// Each benchmark times both sides in the same iteration and reports their ratio.

#include "OneProcessor.h"
#include "ProcessTime.h"
#include "Support/HeldPipes.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path buildDir = CORVELLE_BUILD_DIR;
const std::string agentProgram = (buildDir / "bin/corvelle-agent").string();
const std::string serverFixture = (buildDir / "fixtures/McpServerFixture").string();
const std::vector<std::string> slackFlags{"--agent", "cursor", "--server", "slack", "--connector", "slack"};

// "HOME=" and an empty folder, made in main.
std::string homeVariable = "HOME=/nonexistent";

// Started programs, each one's standard output the next one's standard input, with the first
// one's input and the last one's output on pipes and every standard error discarded. HOME
// points at an empty folder, so no application socket is ever found.
struct Process {
    std::vector<pid_t> pids;
    int input = -1;
    int output = -1;
    std::string pending;

    explicit Process(std::vector<std::string> words)
        : Process(std::vector<std::vector<std::string>>{std::move(words)}) {}

    explicit Process(std::vector<std::vector<std::string>> stages) {
        std::vector<char*> envp;
        for (char** entry = environ; *entry; ++entry)
            if (std::string_view(*entry).substr(0, 5) != "HOME=")
                envp.push_back(*entry);
        envp.push_back(const_cast<char*>(homeVariable.c_str()));
        envp.push_back(nullptr);

        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            std::abort();
        input = in[1];
        int stageInput = in[0];
        for (auto& words : stages) {
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            int out[2];
            if (::pipe2(out, O_CLOEXEC) != 0)
                std::abort();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, stageInput, STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
                std::abort();
            posix_spawn_file_actions_destroy(&actions);
            pids.push_back(pid);
            ::close(stageInput);
            ::close(out[1]);
            stageInput = out[0];
        }
        output = stageInput;
    }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t count = ::write(input, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            bytes.remove_prefix(static_cast<size_t>(count));
        }
    }

    void closeInput() {
        ::close(input);
        input = -1;
    }

    // Reads one line (kept in `pending` between calls); false at the end of output.
    bool readLine() {
        for (;;) {
            if (auto end = pending.find('\n'); end != std::string::npos) {
                pending.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            ssize_t count = ::read(output, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            pending.append(chunk, static_cast<size_t>(count));
        }
    }

    // Counts the lines until the output ends.
    size_t countLinesToEnd() {
        size_t lines = 0;
        char chunk[65536];
        for (;;) {
            ssize_t count = ::read(output, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return lines;
            for (ssize_t index = 0; index < count; ++index)
                lines += chunk[index] == '\n';
        }
    }

    // The status of the last program.
    int wait() {
        if (input >= 0)
            closeInput();
        ::close(output);
        int status = 0;
        for (pid_t pid : pids)
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        return status;
    }
};

std::vector<std::string> proxied(const std::vector<std::string>& flags,
                                 const std::vector<std::string>& server) {
    std::vector<std::string> words{agentProgram, "proxy"};
    words.insert(words.end(), flags.begin(), flags.end());
    words.push_back("--");
    words.insert(words.end(), server.begin(), server.end());
    return words;
}

constexpr size_t relayedLines = 100000;

std::string pingTraffic() {
    std::string traffic;
    for (size_t id = 1; id <= relayedLines; ++id)
        traffic += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" + "\n";
    return traffic;
}

// Calls of a tool that sends nothing, about 165 bytes each: every one is looked at.
std::string toolCallTraffic() {
    std::string traffic;
    for (size_t id = 1; id <= relayedLines; ++id)
        traffic +=
            R"({"jsonrpc":"2.0","id":)" + std::to_string(100000 + id) +
            R"(,"method":"tools/call","params":{"name":"slack_get_channel_history","arguments":{"channel_id":"C01ABCDEF","limit":20,"cursor":"dXNlcjpVMDYxTkZUVDI="}}})" +
            "\n";
    return traffic;
}

constexpr size_t listings = 2000;

// Tool listings of about 50 KB each, naming two of the connector's send tools among
// forty others with descriptions and input schemas, as MCP servers answer tools/list.
std::string listingTraffic() {
    std::string tools;
    for (int index = 0; tools.size() < 50 * 1024; ++index) {
        const std::string name = index == 3    ? "slack_post_message"
                                 : index == 17 ? "slack_reply_to_thread"
                                               : "slack_tool_" + std::to_string(index);
        if (!tools.empty())
            tools += ',';
        tools += R"({"name":")";
        tools += name;
        tools +=
            R"(","description":"Reads or changes one part of a Slack workspace: channels, users, reactions and )"
            R"(threads, with paging through \"cursor\" and a limit of 1000 items per call.",)"
            R"("inputSchema":{"type":"object","properties":{"channel_id":{"type":"string","description":)"
            R"("The ID of the channel, for example C01ABCDEF."},"limit":{"type":"number","default":100,)"
            R"("minimum":1,"maximum":1000},"cursor":{"type":"string"},"include_all_metadata":{"type":)"
            R"("boolean","default":false}},"required":["channel_id"],"additionalProperties":false}})";
    }
    if (!nlohmann::json::accept("[" + tools + "]"))
        std::abort(); // a listing that is not JSON would be passed over unread
    std::string traffic;
    for (size_t id = 1; id <= listings; ++id)
        traffic +=
            R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"tools":[)" + tools + "]}}\n";
    return traffic;
}

// Writes all of the traffic from another thread while reading every answer; seconds. With
// `processorSeconds`, also adds the processor time that took, of this process and the programs.
double relay(std::vector<std::vector<std::string>> stages, const std::string& traffic, size_t lines,
             benchmark::State& state, double* processorSeconds = nullptr) {
    const double processorStart = corvelle::processSeconds() + corvelle::waitedChildrenSeconds();
    const auto start = Clock::now();
    Process process(std::move(stages));
    std::thread writer([&] {
        process.write(traffic);
        process.closeInput();
    });
    const size_t received = process.countLinesToEnd();
    writer.join();
    process.wait();
    if (received != lines)
        state.SkipWithError("lines lost");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (processorSeconds)
        *processorSeconds += corvelle::processSeconds() + corvelle::waitedChildrenSeconds() - processorStart;
    return seconds;
}

// 100,000 ping lines each way: through `cat`, straight through the server, then through
// corvelle-agent in front of the same server. ratio = proxied / direct (what the proxy
// adds to that server), vs_cat = proxied / cat (the whole path against a bare pipe echo).
void RelayLines(benchmark::State& state, std::vector<std::string> server, std::vector<std::string> flags) {
    const std::string traffic = pingTraffic();
    double echo = 0;
    double direct = 0;
    double throughProxy = 0;
    for (auto _ : state) {
        echo += relay({{"cat"}}, traffic, relayedLines, state);
        direct += relay({server}, traffic, relayedLines, state);
        const double seconds = relay({proxied(flags, server)}, traffic, relayedLines, state);
        throughProxy += seconds;
        state.SetIterationTime(seconds);
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["cat_ms"] = echo * 1000 / count;
    state.counters["direct_ms"] = direct * 1000 / count;
    state.counters["proxied_ms"] = throughProxy * 1000 / count;
    state.counters["ratio"] = throughProxy / direct;
    state.counters["vs_cat"] = throughProxy / echo;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * relayedLines * 2));
}
BENCHMARK_CAPTURE(RelayLines, cat_relay_only, std::vector<std::string>{"cat"}, std::vector<std::string>{})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RelayLines, fixture_relay_only, std::vector<std::string>{serverFixture},
                  std::vector<std::string>{})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RelayLines, fixture_with_rewriter, std::vector<std::string>{serverFixture}, slackFlags)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The pipe capacity a running proxy holds of its user's share, apart from the agent's pipes
// (which it leaves as they are, here the system's default size); KiB.
double proxyPipeKiB() {
    Process proxy(proxied(slackFlags, {"cat"}));
    proxy.write(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                "\n");
    if (!proxy.readLine())
        std::abort();
    const double capacity =
        static_cast<double>(corvelle::testing::ownPipeCapacity(proxy.pids.front())) / 1024;
    proxy.wait();
    return capacity;
}

// The proxy with its rewriter in front of `cat`, which sends every agent line back as a
// server line, against `cat | cat | cat` with the same traffic in the same iteration: both
// carry every byte over four pipes through three copying steps, so vs_pipeline = proxied /
// pipeline is what the proxy's own work costs; vs_cat = proxied / cat. Tool-call lines are
// inspected on the way in; listings on the way back, each of them reported (no application is
// listening). Everything runs on two processors, so that a busy machine spreads no side wider.
// cpu_vs_pipeline compares the processor time of both sides (this process's writer and reader
// included), which others loading the machine change less than the elapsed times. The proxy
// holds the pipes it holds for every user's proxy (proxy_pipes_KiB, at most 1 MiB), and the
// agent's pipes, like the pipeline's, are of the system's default size.
void RelayThroughCat(benchmark::State& state, std::string (*makeTraffic)(), size_t lines) {
    corvelle::PinnedProcessors pinned(2);
    const std::string traffic = makeTraffic();
    state.counters["proxy_pipes_KiB"] = proxyPipeKiB();
    double echo = 0;
    double pipeline = 0;
    double throughProxy = 0;
    double pipelineProcessor = 0;
    double proxiedProcessor = 0;
    for (auto _ : state) {
        echo += relay({{"cat"}}, traffic, lines, state);
        pipeline += relay({{"cat"}, {"cat"}, {"cat"}}, traffic, lines, state, &pipelineProcessor);
        const double seconds =
            relay({proxied(slackFlags, {"cat"})}, traffic, lines, state, &proxiedProcessor);
        throughProxy += seconds;
        state.SetIterationTime(seconds);
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["cat_ms"] = echo * 1000 / count;
    state.counters["pipeline_ms"] = pipeline * 1000 / count;
    state.counters["proxied_ms"] = throughProxy * 1000 / count;
    state.counters["vs_cat"] = throughProxy / echo;
    state.counters["vs_pipeline"] = throughProxy / pipeline;
    state.counters["cpu_vs_pipeline"] = proxiedProcessor / pipelineProcessor;
    state.counters["MB"] = static_cast<double>(traffic.size()) / 1e6;
}
BENCHMARK_CAPTURE(RelayThroughCat, tool_calls_165B, toolCallTraffic, relayedLines)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RelayThroughCat, listings_50KB, listingTraffic, listings)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One non-send tools/call and its answer, with the server and the proxy kept running. On one
// processor, the proxy's own work shows apart from what waking a sleeping processor costs for
// each of the two extra hops (a few tens of microseconds on a virtual machine, the kernel's).
void NonSendToolCallRoundTrip(benchmark::State& state, bool oneProcessor) {
    std::optional<corvelle::OneProcessor> pinned;
    if (oneProcessor)
        pinned.emplace();
    const std::string call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slack_list_channels","arguments":{"limit":20}}})"
        "\n";
    Process direct({serverFixture});
    Process throughProxy(proxied(slackFlags, {serverFixture}));
    double directSeconds = 0;
    double proxiedSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        direct.write(call);
        if (!direct.readLine())
            return state.SkipWithError("server ended");
        auto middle = Clock::now();
        throughProxy.write(call);
        if (!throughProxy.readLine())
            return state.SkipWithError("proxy ended");
        auto end = Clock::now();
        directSeconds += std::chrono::duration<double>(middle - start).count();
        proxiedSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["direct_us"] = directSeconds * 1e6 / count;
    state.counters["proxied_us"] = proxiedSeconds * 1e6 / count;
    state.counters["added_us"] = (proxiedSeconds - directSeconds) * 1e6 / count;
    state.counters["ratio"] = proxiedSeconds / directSeconds;
    direct.wait();
    throughProxy.wait();
}
// Round trips wait on four threads being woken: the median of five runs says more on a busy machine.
BENCHMARK_CAPTURE(NonSendToolCallRoundTrip, any_processor, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(NonSendToolCallRoundTrip, one_processor, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// `corvelle-agent hook` for an event that is no send call, from start to exit, against
// starting `cat` with the same event (the cost of a process start alone), both on the same
// two processors. The page faults of each (a start's main cost on a virtual machine) do not
// depend on how busy the machine is.
void HookForNonSendEvent(benchmark::State& state) {
    corvelle::PinnedProcessors pinned(2);
    const std::string event =
        R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"mcp__slack__slack_list_channels",)"
        R"("tool_input":{"limit":20}})";
    long faults = 0;
    auto run = [&](std::vector<std::string> words) {
        rusage before{};
        ::getrusage(RUSAGE_CHILDREN, &before);
        const auto start = Clock::now();
        Process process(std::move(words));
        process.write(event);
        process.closeInput();
        process.countLinesToEnd();
        if (process.wait() != 0)
            state.SkipWithError("non-zero exit");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rusage after{};
        ::getrusage(RUSAGE_CHILDREN, &after);
        faults = after.ru_minflt - before.ru_minflt;
        return seconds;
    };
    double hook = 0;
    double baseline = 0;
    double hookFaults = 0;
    double catFaults = 0;
    for (auto _ : state) {
        baseline += run({"cat"});
        catFaults += static_cast<double>(faults);
        const double seconds = run({agentProgram, "hook", "--agent", "claude-code"});
        hookFaults += static_cast<double>(faults);
        hook += seconds;
        state.SetIterationTime(seconds);
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["hook_ms"] = hook * 1000 / count;
    state.counters["cat_ms"] = baseline * 1000 / count;
    state.counters["ratio"] = hook / baseline;
    state.counters["hook_faults"] = hookFaults / count;
    state.counters["cat_faults"] = catFaults / count;
}
BENCHMARK(HookForNonSendEvent)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string home = "/tmp/cvb.XXXXXX";
    if (!::mkdtemp(home.data()))
        return 1;
    homeVariable = "HOME=" + home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
}
