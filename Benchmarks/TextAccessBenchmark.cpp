// Text access on a real accessibility bus: one read of a focused 10,000-character field, beside
// the anchor of one bare accessibility round trip to the same field (one state query sent
// straight to the field application: the role, or anything asked again within one read, would be
// answered from a cache without crossing the bus); the focus monitor's CPU use over 30 s on a
// quiet desktop, beside the anchor of an idle event loop with the same 0.75 s timer doing nothing;
// a GTK 4 window whose view, focused since its start, lies a hundred containers down: whether a
// fresh reader process finds it at its first read, five starts in a row, and how long that read
// takes beside the slow-read limit and the round-trip anchor to the view; and a real GTK 4 editor
// (gnome-text-editor, when installed): the same first reads, how long a read of its document
// takes and which bus calls it makes, beside the same round-trip anchor to the editor.
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Linux/AtspiAccessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiElement.h"
#include "CorvellePlatform/Linux/SystemClock.h"
#include "CorvellePlatform/Linux/X11Desktop.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/AccessibilityBusMonitor.h"
#include "Support/ChildProcess.h"
#include "Support/FieldApp.h"
#include "Support/PrivateDesktop.h"
#include "Support/SuiteEnd.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvelle;
using namespace corvelle::testing;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Setup {
    PrivateDesktop* desktop = nullptr;
    std::unique_ptr<FieldApp> app;
    std::shared_ptr<FocusedTextReader> reader;
    ScriptedPlatform scripted;
    bool ready = false;

    Setup() {
        setenv("CORVELLE_BUILD_DIR", CORVELLE_BUILD_DIR, 0);
        desktop = &PrivateDesktop::shared();
        if (!desktop->isReady()) {
            std::fprintf(stderr, "no private desktop: %s%s\n", desktop->skipReason().c_str(),
                         desktop->failure().c_str());
            return;
        }
        desktop->applyEnvironment();
        Platform services = scripted.services();
        services.accessibility = std::make_shared<AtspiAccessibility>();
        scripted.screens().setScreens({ScreenArea{QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024)}});
        services.monotonic = std::make_shared<SystemClock>(CLOCK_MONOTONIC);
        Platform::install(services);
        app = std::make_unique<FieldApp>(*desktop, FieldApp::Kind::qtTextEdit, 1, "Benchmark");
        if (!app->failure().empty())
            return;
        QString text;
        while (text.size() < 10000)
            text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
        text.truncate(10000);
        app->setText(0, text);
        app->focus(0);
        reader = std::make_shared<FocusedTextReader>();
        ready = waitUntil([&] {
            const FocusRead read = reader->read();
            return read.focusedField() && read.focusedField()->value.size() == 10000;
        });
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// The focused field's element, read once.
std::optional<AccessibilityElement> focusedElement() {
    setup().reader->unresponsiveUntil.clear();
    const FocusRead read = setup().reader->read();
    if (!read.focusedField() || !read.focusedField()->element)
        return std::nullopt;
    return *read.focusedField()->element;
}

// One bare round trip to the field application: its state query, which the application
// answers itself. True when it answered.
bool roundTrip(const AccessibilityElement& element) {
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.backend());
    uint64_t states = 0;
    const bool answered =
        atspi && AtspiCalls::askStates(atspi->accessible(), 1000, &states) == AXError::success;
    benchmark::DoNotOptimize(states);
    return answered;
}

// Seconds per round trip, over `calls` of them.
double roundTripSeconds(const AccessibilityElement& element, int calls) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        roundTrip(element);
    return double(timer.nsecsElapsed()) / 1e9 / calls;
}

void BM_ReadFocusedField(benchmark::State& state) {
    if (!setup().ready) {
        state.SkipWithError("the field application did not come up");
        return;
    }
    const auto element = focusedElement();
    if (!element) {
        state.SkipWithError("no focused field");
        return;
    }
    int64_t fields = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        // Measured is the read itself: a slow read under load must not turn the next ones into
        // back-off answers.
        setup().reader->unresponsiveUntil.clear();
        FocusRead read = setup().reader->read();
        fields += read.focusedField() && read.focusedField()->value.size() == 10000 ? 1 : 0;
        benchmark::DoNotOptimize(read);
    }
    const double seconds =
        double(timer.nsecsElapsed()) / 1e9 / double(std::max<int64_t>(1, state.iterations()));
    state.counters["fieldReads"] = double(fields) / double(std::max<int64_t>(1, state.iterations()));
    const double anchor = roundTripSeconds(*element, 500);
    state.counters["anchor_us"] = anchor * 1e6;
    state.counters["ratio"] = anchor > 0 ? seconds / anchor : 0.0;
}

void BM_AnchorOneRoundTrip(benchmark::State& state) {
    if (!setup().ready) {
        state.SkipWithError("the field application did not come up");
        return;
    }
    const auto element = focusedElement();
    if (!element) {
        state.SkipWithError("no focused field");
        return;
    }
    int64_t answered = 0;
    for (auto _ : state)
        answered += roundTrip(*element) ? 1 : 0;
    state.counters["answered"] = double(answered) / double(std::max<int64_t>(1, state.iterations()));
}

BENCHMARK(BM_ReadFocusedField)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_AnchorOneRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// CPU seconds the process spends while the event loop runs for `seconds`.
double idleCpu(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = cpuSeconds();
    loop.exec();
    return cpuSeconds() - before;
}

void reportMonitorIdle() {
    if (!setup().ready)
        return;
    QTimer anchorTimer;
    anchorTimer.start(750);
    const double anchor = idleCpu(10) / 10;
    anchorTimer.stop();

    AccessibilityFocusMonitor monitor(setup().reader);
    int updates = 0;
    monitor.setOnUpdate([&](const FocusRead&, FocusReadOrigin) { ++updates; });
    monitor.start();
    const double monitorCpu = idleCpu(30) / 30;
    monitor.stop();
    std::printf("\nFocus monitor idle over 30 s (10,000-character field focused, 0.75 s poll):\n"
                "  monitor: %.3f ms CPU per second (%.2f%% of one core), %d updates\n"
                "  anchor (idle event loop with a 0.75 s no-op timer): %.3f ms CPU per second\n"
                "  ratio: %.1f\n",
                monitorCpu * 1000, monitorCpu * 100, updates, anchor * 1000,
                anchor > 0 ? monitorCpu / anchor : 0.0);
}

// ---------------------------------------------------------------------------------------------
// A real GTK 4 editor

constexpr const char* editorProgram = "gnome-text-editor";
constexpr int editorStarts = 5;
constexpr int editorReads = 200;

bool isOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A document of 40 lines, 2,000 characters or so, without a final line break (the editor hides it).
QString editorDocument() {
    QStringList lines;
    for (int line = 0; line < 40; ++line)
        lines << QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.")
                     .arg(line, 2, 10, QChar('0'));
    return lines.join(QChar('\n'));
}

// Its window is the active one and it is on the accessibility bus (asked of the registry and the
// bus daemon only: the application itself is asked nothing).
bool isUp(pid_t application) {
    return X11Desktop::activeWindowProcess() == application &&
           !Platform::current().accessibility->application(application).isNull();
}

// The editor on the shared desktop with a document of its own, in folders of its own (it restores
// what an earlier one left open otherwise); stopped with its process group.
class Editor {
public:
    explicit Editor(const PrivateDesktop& desktop) {
        const auto file = folder_ / "home" / "notes.txt";
        writeFile(file, editorDocument().toStdString());
        std::vector<std::string> argv{"env"};
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            const std::string sub = std::string(name) == "HOME" ? "home" : std::string(name).substr(4);
            std::filesystem::create_directories(folder_ / sub);
            argv.push_back(std::string(name) + "=" + (folder_ / sub).string());
        }
        argv.insert(argv.end(), {editorProgram, "--standalone", file.string()});
        group_ = desktop.spawn(argv);
    }
    ~Editor() { PrivateDesktop::stopGroup(group_); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    pid_t pid() const { return group_; }

    bool waitUntilUp() {
        return group_ > 0 && waitUntil([&] { return isUp(group_); }, std::chrono::seconds(60));
    }

private:
    TempDir folder_;
    pid_t group_ = 0;
};

bool holds(const FocusRead& read, pid_t application, const QString& text) {
    const FocusedField* field = read.focusedField();
    return field && field->context.processIdentifier == application && field->value == text;
}

bool isEditorDocument(const FocusRead& read, pid_t editor) {
    return holds(read, editor, editorDocument());
}


// "Interface.Member", with the property for Properties.Get.
std::string callKind(const AccessibilityBusMonitor::Call& call) {
    const auto dot = call.interface.rfind('.');
    std::string kind = dot == std::string::npos ? call.interface : call.interface.substr(dot + 1);
    kind.append(".").append(call.member);
    if (const auto comma = call.arguments.find(','); call.member == "Get" && comma != std::string::npos)
        kind.append(" ").append(call.arguments, comma + 1);
    return kind;
}

std::string describeCalls(const std::vector<AccessibilityBusMonitor::Call>& calls) {
    std::map<std::string, int> kinds;
    for (const auto& call : calls)
        ++kinds[callKind(call)];
    std::string written;
    for (const auto& [kind, count] : kinds)
        written += (written.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    return written;
}

// The reader process: Corvelle starting beside an application whose field holds `text`. It reads
// once, then keeps reading as the focus monitor does until the field is found (10 s at most), and
// says so on one line: found or not, the first read's time and bus calls, the time until found.
int firstReadProcess(pid_t application, const std::string& busAddress, const QString& text) {
    ScriptedPlatform scripted;
    Platform services = scripted.services();
    services.accessibility = std::make_shared<AtspiAccessibility>();
    scripted.screens().setScreens({ScreenArea{QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024)}});
    services.monotonic = std::make_shared<SystemClock>(CLOCK_MONOTONIC);
    Platform::install(services);
    atspi_init();
    AccessibilityBusMonitor bus(busAddress);
    auto reader = std::make_shared<FocusedTextReader>();
    QElapsedTimer sinceStart;
    sinceStart.start();
    const FocusRead first = reader->read();
    const double firstMs = double(sinceStart.nsecsElapsed()) / 1e6;
    const auto firstCalls = bus.calls();
    bool found = holds(first, application, text);
    if (!found) {
        AccessibilityFocusMonitor monitor(reader);
        monitor.setOnUpdate(
            [&](const FocusRead& read, FocusReadOrigin) { found = found || holds(read, application, text); });
        monitor.start();
        waitUntil([&] { return found; }, std::chrono::seconds(10));
        monitor.stop();
    }
    std::printf("found %d first %.1f ms %s calls %zu (%s) found after %.0f ms\n", found ? 1 : 0, firstMs,
                first.focusedField() ? "field" : "no field", firstCalls.size(),
                describeCalls(firstCalls).c_str(), double(sinceStart.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    Platform::reset();
    return found ? 0 : 1;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// A fresh reader process beside the application, its line printed; whether its first read found
// the field, and how long that read took.
bool firstRead(const PrivateDesktop& desktop, int start, pid_t application, const QString& text,
               double& firstMs) {
    ChildProcess reader("/proc/self/exe",
                        {"--first-read", std::to_string(application), desktop.accessibilityBusAddress(),
                         text.toUtf8().toHex().toStdString()},
                        desktop.environment());
    const auto line = reader.readLine(std::chrono::seconds(60));
    reader.exitStatus(std::chrono::seconds(10));
    std::printf("  start %d: %s", start + 1, line ? line->c_str() : "no answer\n");
    int found = 0;
    char what[16] = {};
    return line && std::sscanf(line->c_str(), "found %d first %lf ms %15s", &found, &firstMs, what) == 3 &&
           std::strcmp(what, "field") == 0;
}

void reportDeepWindow() {
    std::printf("\nA GTK 4 window whose view lies 100 containers down, focused since its start:\n");
    if (!setup().ready) {
        std::printf("  skipped: the private desktop did not come up\n");
        return;
    }
    PrivateDesktop& desktop = *setup().desktop;
    const QString text = QStringLiteral("the document");
    std::vector<double> firsts;
    int atFirst = 0;
    std::optional<AccessibilityElement> view;
    for (int start = 0; start < editorStarts; ++start) {
        FieldApp app(desktop, FieldApp::Kind::gtk4TextViewInDeepWindow, 1, "Deep window");
        if (!app.failure().empty() || !app.setText(0, text) ||
            !waitUntil([&] { return isUp(app.pid()); }, std::chrono::seconds(60))) {
            std::printf("  start %d: the window did not come up\n", start + 1);
            continue;
        }
        double ms = 0;
        if (firstRead(desktop, start, app.pid(), text, ms)) {
            ++atFirst;
            firsts.push_back(ms);
        }
        if (start + 1 < editorStarts)
            continue;
        // The anchor: one round trip to the view of the last start.
        FocusedTextReader& reader = *setup().reader;
        waitUntil([&] {
            reader.unresponsiveUntil.clear();
            const FocusRead read = reader.read();
            if (holds(read, app.pid(), text))
                view = read.focusedField()->element;
            return view.has_value();
        });
        if (!view)
            break;
        const double anchor = roundTripSeconds(*view, 200) * 1000;
        const double median = percentile(firsts, 0.5);
        std::printf(
            "  found at the first read: %d of %d; first read median %.1f ms, max %.1f ms; slow-read "
            "limit %.0f ms\n",
            atFirst, editorStarts, median, percentile(firsts, 1.0),
            double(
                std::chrono::duration_cast<std::chrono::milliseconds>(FocusedTextReader::slowRead).count()));
        std::printf("  anchor (one state query to the view): %.3f ms\n", anchor);
        std::printf("  ratio: %.1f\n", anchor > 0 ? median / anchor : 0.0);
        view.reset();
    }
}

void reportTextEditor() {
    std::printf("\nA real GTK 4 editor (%s):\n", editorProgram);
    if (!isOnPath(editorProgram)) {
        std::printf("  skipped: %s not installed\n", editorProgram);
        return;
    }
    if (!setup().ready) {
        std::printf("  skipped: the private desktop did not come up\n");
        return;
    }
    PrivateDesktop& desktop = *setup().desktop;
    // Corvelle starting beside an editor that has had its document focused since it started.
    int found = 0;
    for (int start = 0; start < editorStarts; ++start) {
        Editor editor(desktop);
        if (!editor.waitUntilUp()) {
            std::printf("  start %d: the editor did not come up\n", start + 1);
            continue;
        }
        double ms = 0;
        found += firstRead(desktop, start, editor.pid(), editorDocument(), ms) ? 1 : 0;
    }
    std::printf("  found at the first read: %d of %d\n", found, editorStarts);

    // Reads of the focused document, each asking everything anew (no answers kept between them).
    Editor editor(desktop);
    FocusedTextReader& reader = *setup().reader;
    FocusRead read;
    if (!editor.waitUntilUp() || !waitUntil([&] {
            reader.unresponsiveUntil.clear();
            read = reader.read();
            return isEditorDocument(read, editor.pid());
        })) {
        std::printf("  reads: the document was not found\n");
        return;
    }
    const AccessibilityElement element = *read.focusedField()->element;
    AccessibilityBusMonitor bus(desktop.accessibilityBusAddress());
    bus.calls();
    reader.unresponsiveUntil.clear();
    reader.read();
    const auto calls = bus.calls();
    std::vector<double> times;
    int fields = 0;
    for (int i = 0; i < editorReads; ++i) {
        reader.unresponsiveUntil.clear();
        QElapsedTimer timer;
        timer.start();
        read = reader.read();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        fields += isEditorDocument(read, editor.pid()) ? 1 : 0;
    }
    std::vector<double> anchors;
    for (int i = 0; i < editorReads; ++i) {
        QElapsedTimer timer;
        timer.start();
        roundTrip(element);
        anchors.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double median = percentile(times, 0.5), anchor = percentile(anchors, 0.5);
    std::printf("  read (%d reads, %d found the document): median %.2f ms, 10th %.2f, 90th %.2f, max %.2f\n",
                editorReads, fields, median, percentile(times, 0.1), percentile(times, 0.9),
                percentile(times, 1.0));
    std::printf("  anchor (one state query to the editor's document): median %.3f ms\n", anchor);
    std::printf("  ratio: %.1f\n", anchor > 0 ? median / anchor : 0.0);
    std::printf("  bus calls per read: %zu (%s); asked twice: %zu\n", calls.size(),
                describeCalls(calls).c_str(), AccessibilityBusMonitor::repeats(calls).size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--first-read") == 0)
        return firstReadProcess(pid_t(std::atoi(argv[2])), argv[3],
                                QString::fromUtf8(QByteArray::fromHex(argv[4])));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportMonitorIdle();
    reportDeepWindow();
    reportTextEditor();
    setup().app.reset();
    Platform::reset();
    // The shared desktop's daemons go before the process does; its accessibility bus going away
    // must not end the process.
    if (DBusConnection* bus = atspi_get_a11y_bus())
        dbus_connection_set_exit_on_disconnect(bus, false);
    runSuiteEnd();
    // As the suites end: without the static destructors, which would still talk to the X server
    // that has just gone.
    std::fflush(nullptr);
    ::_exit(0);
}
