// What the settings and statistics of one accepted rewrite cost the main thread, over the real
// defaults file. The disk writes happen on the domain's writer thread; the anchor is one
// synchronous atomic write of the same file, which each of those changes used to cost.
#include "CorvellePlatform/Calendar.h"
#include "CorvellePlatform/Linux/FileUserDefaults.h"
#include "CorvellePlatform/WriteFileAtomically.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace corvelle;

void acceptedRewrite(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FileUserDefaults defaults(dir.path(), "Corvelle");
    AppSettings settings(defaults);
    UsageStats stats(defaults, Calendar::current());
    QStringList fingerprints;
    for (int i = 0; i < 50; ++i)
        fingerprints << QString(64, QChar('a' + i % 26));
    settings.setWrittenTextFingerprints(fingerprints);
    defaults.flush();

    // The anchor: one write of the whole domain, flushed to disk, on the calling thread.
    const QByteArray bytes = FileUserDefaults::encode(defaults.storedValues());
    const QString anchorPath = dir.filePath("anchor.json");
    constexpr int anchorRuns = 20;
    const auto anchorStart = std::chrono::steady_clock::now();
    for (int i = 0; i < anchorRuns; ++i)
        writeFileAtomically(anchorPath, bytes, 0600);
    const double anchorMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anchorStart).count() /
        anchorRuns;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto loopStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stats.recordShown();
        stats.recordAccepted(7, WritingKind::message, now);
        settings.setWrittenTextFingerprints(fingerprints);
        settings.setTypingGaps({0.4, 0.9, 1.2});
        QCoreApplication::processEvents(); // the end of the turn hands the domain to the writer
    }
    const double turnMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loopStart).count() /
        double(state.iterations());
    defaults.flush();

    // Main-thread time of one such turn beside one synchronous write of the same file; the
    // changes above used to make six of those.
    state.counters["turnMs"] = turnMs;
    state.counters["anchorWriteMs"] = anchorMs;
    state.counters["turnPerWrite"] = turnMs / anchorMs;
}
BENCHMARK(acceptedRewrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
