// Start to tray: from exec of the program to its StatusNotifierItem registered with the desktop's
// watcher, for the real corvelle and, in the same iteration, for a Qt program that only shows a
// tray icon (the anchor). Both run on a private desktop with a fake watcher and host, in a fresh
// temporary home; the watcher stamps each registration with the monotonic clock.
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Measures cold starts of two programs by spawning each one, waiting for the fake watcher to
// report its item, and subtracting the spawn time from the item's stamp. The desktop, watcher and
// temporary home are built once, on the first call of setup(), and shared by each start. Within an
// iteration the anchor runs first and is stopped before the other program starts, so the two don't
// compete for the machine. The benchmark reports medians and their ratio, and main takes the
// watcher and desktop down at the end.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using corvelle::testing::FakeStatusNotifierWatcher;
using corvelle::testing::PrivateDesktop;

const std::filesystem::path buildDir = CORVELLE_BUILD_DIR;

std::chrono::nanoseconds monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// An empty failure means both pointers are set and usable. Callers must check it first, since
// watcher stays null when the desktop didn't come up.
struct Setup {
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    // The user's folders: a daily start (onboarding done), with nothing of the real user's.
    corvelle::testing::TempDir home;
    std::string failure;
};

Setup& setup() {
    static Setup* made = [] {
        auto* s = new Setup;
        s->desktop = std::make_unique<PrivateDesktop>();
        if (!s->desktop->isReady()) {
            s->failure = s->desktop->skipReason() + s->desktop->failure();
            return s;
        }
        s->watcher = std::make_unique<FakeStatusNotifierWatcher>(*s->desktop);
        s->failure = s->watcher->failure();
        const auto settings = s->home.path() / "config/Corvelle/Corvelle.json";
        std::filesystem::create_directories(settings.parent_path());
        std::filesystem::create_directories(s->home.path() / "run");
        // The XDG base directory rules want the runtime folder open to its owner alone, so the
        // default mode of a new folder won't do.
        std::filesystem::permissions(s->home.path() / "run", std::filesystem::perms::owner_all);
        if (FILE* file = std::fopen(settings.c_str(), "w")) {
            std::fputs("{\"hasCompletedOnboarding\": true}\n", file);
            std::fclose(file);
        }
        return s;
    }();
    return *made;
}

// Starts `program` on the desktop with its output discarded, and gives its process id.
pid_t spawn(const std::filesystem::path& program) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const auto equals = variable.find('=');
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        if (equals != std::string_view::npos)
            variables[std::string(variable.substr(0, equals))] = std::string(variable.substr(equals + 1));
    }
    // Later writes win: the desktop's values replace inherited ones, and the home folders below
    // replace both.
    for (const auto& [name, value] : setup().desktop->environment())
        variables[name] = value;
    const std::filesystem::path& home = setup().home.path();
    variables["HOME"] = (home / "home").string();
    variables["XDG_CONFIG_HOME"] = (home / "config").string();
    variables["XDG_DATA_HOME"] = (home / "data").string();
    variables["XDG_CACHE_HOME"] = (home / "cache").string();
    variables["XDG_RUNTIME_DIR"] = (home / "run").string();
    // Keeps the child from finding the calling session's Wayland compositor through this variable.
    variables.erase("WAYLAND_DISPLAY");
    std::vector<std::string> strings;
    for (const auto& [name, value] : variables)
        strings.push_back(name + "=" + value);
    // These pointers reach into the strings above, so that vector must be complete before this
    // loop and unchanged until the spawn; growing it could move the text and leave them dangling.
    std::vector<char*> envp;
    for (auto& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns its error number directly, and PATH isn't searched.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// One start: exec to registration, then the program is ended and gone before the next.
std::optional<std::chrono::nanoseconds> startToTray(const std::filesystem::path& program) {
    // Read before the spawn, so building the child's environment counts too. The benchmark has
    // already called setup(), which keeps its cost out of the first start.
    const auto before = monotonicNow();
    const pid_t pid = spawn(program);
    if (pid <= 0)
        return std::nullopt;
    // A timeout isn't returned at once: the child must still be stopped and reaped below.
    const auto item = setup().watcher->waitForItem(10s);
    ::kill(pid, SIGTERM);
    int status = 0;
    // Up to 500 waits of 10 ms give the program about 5 s to end on SIGTERM; waitpid gives 0 while
    // it still runs.
    for (int k = 0; k < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++k)
        std::this_thread::sleep_for(10ms);
    // If the loop already reaped the child, this call gives -1 and the kill is skipped.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (!item)
        return std::nullopt;
    // Lets the old item leave the watcher before the next start waits for one.
    setup().watcher->waitForUnregistered(*item, 5s);
    return item->registeredAt - before;
}

void BM_StartToTray(benchmark::State& state) {
    if (!setup().failure.empty()) {
        state.SkipWithError(setup().failure.c_str());
        return;
    }
    const auto corvelle = buildDir / "bin/corvelle";
    const auto anchor = buildDir / "Benchmarks/MinimalTrayApp";
    std::vector<double> ours, anchors;
    for (auto _ : state) {
        const auto anchorTime = startToTray(anchor);
        const auto corvelleTime = startToTray(corvelle);
        if (!anchorTime || !corvelleTime) {
            state.SkipWithError(!anchorTime ? "the minimal tray program registered no item"
                                            : "corvelle registered no item");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*corvelleTime).count());
        ours.push_back(std::chrono::duration<double, std::milli>(*corvelleTime).count());
        anchors.push_back(std::chrono::duration<double, std::milli>(*anchorTime).count());
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        // Takes the upper middle value: of 15 sorted times index 7, the eighth; of 4, index 2.
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const double oursMedian = median(ours);
    const double anchorMedian = median(anchors);
    state.counters["corvelle_ms"] = oursMedian;
    state.counters["anchor_ms"] = anchorMedian;
    state.counters["ratio"] = anchorMedian > 0 ? oursMedian / anchorMedian : 0;
    std::printf("\nStart to tray (exec -> item registered), median of %zu starts:\n"
                "  corvelle: %.1f ms\n  minimal Qt tray program (anchor): %.1f ms\n  ratio: %.2f\n",
                ours.size(), oursMedian, anchorMedian, anchorMedian > 0 ? oursMedian / anchorMedian : 0.0);
}

// Manual time makes the library report only what SetIterationTime was given, leaving out the
// anchor and the shutdown waits. The fixed 15 iterations mean up to 30 program starts.
BENCHMARK(BM_StartToTray)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    // Spawned programs inherit this through environ, unless the desktop's own environment replaces
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the test helpers find the fixture programs.
    ::setenv("CORVELLE_BUILD_DIR", CORVELLE_BUILD_DIR, 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The desktop and its daemons go before the process does.
    setup().watcher.reset();
    // Goes after the watcher, which was built on it. The Setup object itself is never deleted, so
    // these resets are what ends both.
    setup().desktop.reset();
    return 0;
}
