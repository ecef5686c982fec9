// The whole `corvelle --render-snapshots` run: wall time from exec to exit and the process's peak
// resident memory, beside the same program's start-to-exit on a folder it cannot create (its
// fixed cost: loading, the snapshot world and the application object; the anchor). Both run in a
// fresh temporary home, their output discarded.
#include "Support/TempDir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::filesystem::path buildDir = CORVELLE_BUILD_DIR;

struct Exit {
    double milliseconds = 0;
    double peakMegabytes = 0;
    int status = -1;
};

double monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::optional<Exit> run(const std::filesystem::path& home, const std::string& folder) {
    std::vector<std::string> strings;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_"))
            strings.push_back(variable);
    }
    strings.push_back("HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = (buildDir / "bin/corvelle").string();
    std::string flag = "--render-snapshots";
    std::string out = folder;
    char* argv[] = {program.data(), flag.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double before = monotonicMilliseconds();
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return std::nullopt;
    Exit exit;
    exit.milliseconds = monotonicMilliseconds() - before;
    exit.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_SnapshotRun(benchmark::State& state) {
    corvelle::testing::TempDir dir;
    std::filesystem::create_directories(dir / "home");
    // A plain file where the folder would go: the run ends at its first step.
    {
        std::FILE* blocker = std::fopen((dir / "blocked").c_str(), "w");
        if (blocker)
            std::fclose(blocker);
    }
    std::vector<double> whole, anchor, peak, anchorPeak;
    for (auto _ : state) {
        const auto fixed = run(dir / "home", (dir / "blocked/shots").string());
        const auto full = run(dir / "home", (dir / "shots").string());
        if (!fixed || !full || fixed->status != 1 || full->status != 0) {
            state.SkipWithError("corvelle did not run as expected (status 1 on the blocked folder, 0 else)");
            return;
        }
        state.SetIterationTime(full->milliseconds / 1e3);
        whole.push_back(full->milliseconds);
        anchor.push_back(fixed->milliseconds);
        peak.push_back(full->peakMegabytes);
        anchorPeak.push_back(fixed->peakMegabytes);
    }
    const double files = double(std::distance(std::filesystem::recursive_directory_iterator(dir / "shots"),
                                              std::filesystem::recursive_directory_iterator()));
    state.counters["run_ms"] = median(whole);
    state.counters["anchor_ms"] = median(anchor);
    state.counters["ratio"] = median(whole) / std::max(median(anchor), 1e-9);
    state.counters["peak_MB"] = median(peak);
    state.counters["anchor_peak_MB"] = median(anchorPeak);
    std::printf("\nSnapshot run, median of %zu runs (%.0f files and folders written):\n"
                "  whole run: %.0f ms, peak memory %.1f MB\n"
                "  start-to-exit on an unwritable folder (anchor): %.0f ms, peak memory %.1f MB\n"
                "  ratio: %.2f (goal: every picture within 10 s)\n",
                whole.size(), files, median(whole), median(peak), median(anchor), median(anchorPeak),
                median(whole) / std::max(median(anchor), 1e-9));
}

BENCHMARK(BM_SnapshotRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
