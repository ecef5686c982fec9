// Text access on a real accessibility bus: one read of a focused 10,000-character field, beside
// the anchor of one bare accessibility round trip to the same field (one state query sent
// straight to the field application: the role, or anything asked again within one read, would be
// answered from a cache without crossing the bus); and the focus
// monitor's CPU use over 30 s on a quiet desktop, beside the anchor of an idle event loop with
// the same 0.75 s timer doing nothing.
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Linux/AtspiAccessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiElement.h"
#include "CorvellePlatform/Linux/SystemClock.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/FieldApp.h"
#include "Support/PrivateDesktop.h"

#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportMonitorIdle();
    setup().app.reset();
    Platform::reset();
    return 0;
}
