// Idle: the real corvelle, trusted, living in the tray of a private desktop while a text field has
// the focus and nothing is typed, beside a Qt program that only shows a tray icon (the anchor),
// both watched over the same 60 s; signed in and signed out (when corvelle shows its main window
// at start, and the field takes the focus back), with a Qt field and with a GTK field. Figures:
// CPU time as a share of one core, resident memory at the end, and wake-ups per second (the times
// a thread went to sleep and had to be woken, over all threads), which show a timer ticking when
// nothing happens, with the threads that woke most. Preemptions (a running thread put off its
// processor) are shown beside them and are no wake-ups: the thread did not sleep, nothing woke it
// and its processor was busy. Most come from the machine's load; on a quiet machine, from our
// own bus messages: the bus daemon, woken by one onto the sender's processor, takes it at once.
#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/FieldApp.h"
#include "Support/PrivateDesktop.h"
#include "Support/PrivateSecretService.h"
#include "Support/SocketProbe.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <dbus/dbus.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace corvelle;
using namespace corvelle::testing;

const std::filesystem::path buildDir = CORVELLE_BUILD_DIR;
constexpr auto idleSpan = 60s;
// Start-up work (the account's first answer, the agent reconcile) is over well before this.
constexpr auto settle = 5s;

// What the kernel counts for a process: CPU time of all its threads, resident memory and the
// context switches of each thread alive (a thread that ends takes its count along).
struct ProcessSample {
    struct Thread {
        std::string name;
        // The times it went to sleep (voluntary switches): each one ends in a wake-up.
        long long slept = 0;
        // The times it was put off the processor while it ran (nonvoluntary switches).
        long long preempted = 0;
    };
    double cpuSeconds = 0;
    double residentMB = 0;
    std::map<std::string, Thread> threads;
};

std::optional<ProcessSample> sample(pid_t pid) {
    const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    std::ifstream statFile(proc / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // The command name may hold spaces; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    long long rssPages = 0;
    // Fields 3.. of proc(5): utime is 14, stime 15, rss 24.
    for (int number = 3; number <= 24 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stoull(field);
        else if (number == 15)
            stime = std::stoull(field);
        else if (number == 24)
            rssPages = std::stoll(field);
    }
    ProcessSample result;
    result.cpuSeconds = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    result.residentMB = double(rssPages) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", error)) {
        std::ifstream status(task.path() / "status");
        ProcessSample::Thread& thread = result.threads[task.path().filename().string()];
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:"))
                thread.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("voluntary_ctxt_switches:"))
                thread.slept = std::stoll(line.substr(line.find(':') + 1));
            else if (line.starts_with("nonvoluntary_ctxt_switches:"))
                thread.preempted = std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return result;
}

// The wake-ups (or the preemptions) between two samples by thread name: each thread's own count,
// and one wake-up for each thread that ended in between (it woke at least to end; what it counted
// went with it).
std::map<std::string, long long>
wakeups(const ProcessSample& before, const ProcessSample& after,
        long long ProcessSample::Thread::*count = &ProcessSample::Thread::slept) {
    std::map<std::string, long long> woke;
    for (const auto& [id, thread] : after.threads) {
        // A thread id used again by a new thread starts from nothing.
        const auto earlier = before.threads.find(id);
        const bool same = earlier != before.threads.end() && earlier->second.name == thread.name &&
                          earlier->second.slept <= thread.slept &&
                          earlier->second.preempted <= thread.preempted;
        woke[thread.name] += thread.*count - (same ? earlier->second.*count : 0);
    }
    for (const auto& [id, thread] : before.threads)
        if (const auto later = after.threads.find(id);
            count == &ProcessSample::Thread::slept &&
            (later == after.threads.end() || later->second.name != thread.name))
            woke[thread.name + " (ended)"] += 1;
    return woke;
}

long long totalWakeups(const ProcessSample& before, const ProcessSample& after,
                       long long ProcessSample::Thread::*count = &ProcessSample::Thread::slept) {
    long long total = 0;
    for (const auto& [name, woke] : wakeups(before, after, count))
        total += woke;
    return total;
}

// The threads that woke most between two samples, "name rate/s" each.
std::string busiestThreads(const ProcessSample& before, const ProcessSample& after, double seconds) {
    std::vector<std::pair<double, std::string>> rates;
    for (const auto& [name, woke] : wakeups(before, after))
        if (woke > 0)
            rates.emplace_back(double(woke) / seconds, name);
    std::sort(rates.rbegin(), rates.rend());
    std::string written;
    for (size_t i = 0; i < std::min<size_t>(rates.size(), 4); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %.2f/s", written.empty() ? "" : ", ", rates[i].second.c_str(),
                      rates[i].first);
        written += line;
    }
    return written;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Counts the method calls sent to applications on the accessibility bus (the bus daemon's own
// left out), by watching the bus as a monitor over a connection of its own. While all is idle,
// they are corvelle's: neither the field nor the anchor asks anything.
class BusCallCounter {
public:
    explicit BusCallCounter(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error)) {
            dbus_error_free(&error);
            return;
        }
        dbus_connection_set_exit_on_disconnect(connection_, false);
        const char* rules[] = {"type='method_call'"};
        const char** rulesPointer = rules;
        DBusMessage* become = dbus_message_new_method_call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        dbus_uint32_t flags = 0;
        dbus_message_append_args(become, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesPointer, 1, DBUS_TYPE_UINT32,
                                 &flags, DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, become, 5000, &error);
        dbus_message_unref(become);
        watching_ = reply != nullptr;
        if (reply)
            dbus_message_unref(reply);
        dbus_error_free(&error);
    }
    ~BusCallCounter() {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    BusCallCounter(const BusCallCounter&) = delete;
    BusCallCounter& operator=(const BusCallCounter&) = delete;

    bool isWatching() const { return watching_; }
    // The calls seen since the last time this was asked.
    long long calls() {
        long long seen = 0;
        while (connection_ && dbus_connection_read_write(connection_, 0)) {
            DBusMessage* message = dbus_connection_pop_message(connection_);
            if (!message)
                break;
            const char* destination = dbus_message_get_destination(message);
            seen += destination && std::strcmp(destination, "org.freedesktop.DBus") != 0 ? 1 : 0;
            dbus_message_unref(message);
        }
        return seen;
    }

private:
    DBusConnection* connection_ = nullptr;
    bool watching_ = false;
};

// The private desktop with the accessibility bus switched on, a keyring, a tray host and the
// rewrite service: one for the run.
struct Desktop {
    std::unique_ptr<PrivateDesktop> desktop;
    TempDir keyringRoot;
    std::unique_ptr<PrivateSecretService> keyring;
    std::unique_ptr<FakeStatusNotifierWatcher> tray;
    std::unique_ptr<FakeRewriteService> service;
    std::string failure;

    Desktop() {
        desktop = std::make_unique<PrivateDesktop>();
        if (!desktop->isReady()) {
            failure = desktop->skipReason() + desktop->failure();
            return;
        }
        desktop->applyEnvironment();
        keyring = std::make_unique<PrivateSecretService>(keyringRoot.path(), desktop->sessionBusAddress());
        tray = std::make_unique<FakeStatusNotifierWatcher>(*desktop);
        service = std::make_unique<FakeRewriteService>();
        failure = keyring->failure() + tray->failure();
        if (failure.empty() &&
            desktop->run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Status", "IsEnabled", "b", "true"}) != 0)
            failure = "accessibility could not be switched on";
    }
    ~Desktop() {
        service.reset();
        tray.reset();
        // The Secret Service client of this process holds a GLib bus connection, which raises
        // SIGTERM when its bus goes away.
        std::signal(SIGTERM, SIG_IGN);
        keyring.reset();
        desktop.reset();
    }
};

// Arguments: signed in (1) or out (0); a Qt (0) or GTK (1) field.
void BM_Idle(benchmark::State& state) {
    const bool signedIn = state.range(0) == 1;
    const FieldApp::Kind fieldKind = state.range(1) == 0 ? FieldApp::Kind::qtTextEdit : FieldApp::Kind::gtkTextView;
    Desktop desk;
    if (!desk.failure.empty()) {
        state.SkipWithError(desk.failure.c_str());
        return;
    }
    if (signedIn) {
        Platform platform;
        platform.secrets = std::make_shared<QtKeychainSecretStore>();
        Platform::install(platform);
        const bool kept = *finish(KeychainStore::saveSessionToken(desk.service->grantSession())).value;
        Platform::reset();
        if (!kept) {
            state.SkipWithError("the session could not be kept in the keyring");
            return;
        }
    }

    TempDir home;
    std::filesystem::create_directories(home.path() / "run");
    std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
    writeFile(home.path() / "config/Corvelle/Corvelle.json",
              nlohmann::json{{"hasCompletedOnboarding", true}}.dump());
    auto environment = desk.desktop->environment();
    environment["HOME"] = (home.path() / "home").string();
    environment["XDG_DATA_HOME"] = (home.path() / "data").string();
    environment["XDG_CONFIG_HOME"] = (home.path() / "config").string();
    environment["XDG_CACHE_HOME"] = (home.path() / "cache").string();
    environment["XDG_RUNTIME_DIR"] = (home.path() / "run").string();
    environment["CORVELLE_API_URL"] = desk.service->baseURL().toString().toStdString();
    const AgentPaths paths{home.path() / "home", home.path() / "data", home.path() / "config"};

    FieldApp field(*desk.desktop, fieldKind, 1, "Compose");
    if (!field.failure().empty() || !field.focus(0)) {
        state.SkipWithError("the field application did not start focused");
        return;
    }
    ChildProcess anchor(buildDir / "Benchmarks/MinimalTrayApp", {}, environment);
    const bool anchorInTray = desk.tray->waitForItem(10s).has_value();
    ChildProcess corvelle(buildDir / "bin/corvelle", {}, environment);
    const bool corvelleInTray = desk.tray->waitForItem(10s).has_value();
    if (!anchorInTray || !corvelleInTray ||
        !waitUntil(
            [&] { return answers(paths.socket()) && (!signedIn || desk.service->count("/v1/me") >= 1); },
            10s)) {
        state.SkipWithError(("corvelle or the anchor did not come up: " + corvelle.errorOutput()).c_str());
        return;
    }
    // The event loop keeps running throughout, so the rewrite service answers what it is asked.
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= std::chrono::milliseconds(settle).count(); }, settle + 1s);
    // Signed out, corvelle shows its main window at start: the user goes back to the field.
    if (!field.focus(0) || !waitUntil([&] { return field.focused() == 0; }, 10s)) {
        state.SkipWithError("the field did not take the focus back");
        return;
    }
    // Watched from before the quiet span: a connection that comes to the bus and becomes a monitor
    // is announced to every application on it, corvelle's accessibility bridge among them.
    BusCallCounter bus(desk.desktop->accessibilityBusAddress());
    clock.restart();
    waitUntil([&] { return clock.elapsed() >= 2000; }, 3s);

    std::optional<ProcessSample> oursBefore, anchorBefore, oursAfter, anchorAfter;
    double seconds = 0;
    long long busCalls = 0;
    for (auto _ : state) {
        bus.calls();
        oursBefore = sample(corvelle.pid());
        anchorBefore = sample(anchor.pid());
        clock.restart();
        waitUntil([&] { return clock.elapsed() >= std::chrono::milliseconds(idleSpan).count(); },
                  idleSpan + 1s);
        seconds = double(clock.elapsed()) / 1000.0;
        busCalls = bus.calls();
        oursAfter = sample(corvelle.pid());
        anchorAfter = sample(anchor.pid());
        state.SetIterationTime(seconds);
    }
    if (!oursBefore || !oursAfter || !anchorBefore || !anchorAfter) {
        state.SkipWithError("a program ended while idle");
        return;
    }
    if (field.focused() != 0)
        state.SkipWithError("the field lost the focus while idle");
    const int requests = int(desk.service->requests().size());

    const double oursCPU = 100.0 * (oursAfter->cpuSeconds - oursBefore->cpuSeconds) / seconds;
    const double anchorCPU = 100.0 * (anchorAfter->cpuSeconds - anchorBefore->cpuSeconds) / seconds;
    const double oursWakeups = double(totalWakeups(*oursBefore, *oursAfter)) / seconds;
    const double oursPreemptions =
        double(totalWakeups(*oursBefore, *oursAfter, &ProcessSample::Thread::preempted)) / seconds;
    const double anchorWakeups = double(totalWakeups(*anchorBefore, *anchorAfter)) / seconds;
    auto ratio = [](double ours, double anchor) { return anchor > 0 ? ours / anchor : 0.0; };
    state.counters["corvelle_cpu_pct"] = oursCPU;
    state.counters["anchor_cpu_pct"] = anchorCPU;
    state.counters["corvelle_rss_mb"] = oursAfter->residentMB;
    state.counters["anchor_rss_mb"] = anchorAfter->residentMB;
    state.counters["corvelle_wakeups_per_s"] = oursWakeups;
    state.counters["corvelle_preemptions_per_s"] = oursPreemptions;
    state.counters["anchor_wakeups_per_s"] = anchorWakeups;
    std::printf(
        "\nIdle for %.0f s, signed %s, with a %s focused (goals: CPU <= 0.3 %% of one core, "
        "<= 3 wake-ups/s, RSS <= 80 MB):\n"
        "                     CPU %% of a core   resident MB   wake-ups/s\n"
        "  corvelle           %8.3f          %8.1f     %8.1f\n"
        "  minimal tray app   %8.3f          %8.1f     %8.1f\n"
        "  ratio              %8.2f          %8.2f     %8.2f\n"
        "  (the rewrite service was asked %d times in all)\n"
        "  corvelle's threads that woke most: %s\n"
        "  beside them, corvelle's running threads were preempted %.1f/s (%.1f switches/s in all)\n"
        "  accessibility bus calls: %.2f a poll of 0.75 s%s\n",
        seconds, signedIn ? "in" : "out", FieldApp::name(fieldKind).c_str(), oursCPU, oursAfter->residentMB,
        oursWakeups, anchorCPU, anchorAfter->residentMB, anchorWakeups, ratio(oursCPU, anchorCPU),
        ratio(oursAfter->residentMB, anchorAfter->residentMB), ratio(oursWakeups, anchorWakeups), requests,
        busiestThreads(*oursBefore, *oursAfter, seconds).c_str(),
        oursPreemptions, oursWakeups + oursPreemptions,
        double(busCalls) / (seconds / 0.75), bus.isWatching() ? "" : " (the bus could not be watched)");
}

BENCHMARK(BM_Idle)
    ->ArgNames({"signedIn", "gtkField"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::unsetenv("WAYLAND_DISPLAY");
    // Where the test helpers find the fixture programs.
    ::setenv("CORVELLE_BUILD_DIR", CORVELLE_BUILD_DIR, 0);
    // This process's Secret Service client stays with the first desktop's bus: each configuration
    // runs in a process of its own, unless one was chosen.
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::string(argv[i]).starts_with("--benchmark_filter");
    if (!chosen) {
        int status = 0;
        for (const char* configuration : {"signedIn:1/gtkField:0", "signedIn:0/gtkField:0", "signedIn:1/gtkField:1",
                                          "signedIn:0/gtkField:1"}) {
            std::fflush(stdout);
            const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                        "' --benchmark_filter='BM_Idle/" + configuration + "/'";
            status = std::system(command.c_str()) != 0 ? 1 : status;
        }
        return status;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
