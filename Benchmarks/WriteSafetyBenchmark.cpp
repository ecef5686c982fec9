// Reading a field back after a write: each reading of a verification (up to 101 of them, 60 ms
// apart) looks for the rewrite in the whole value, and the reader passes values of up to 400,000
// UTF-16 units. The letters-and-digits form keys the engine's review memory, once per review of
// up to 8,000 units. The anchor is a plain copy of the same text, measured in the same run.
#include "CorvelleEngine/Text/TextNormalizer.h"
#include "CorvelleEngine/Text/WriteSafety.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace corvelle;

QString largeValue(qsizetype units) {
    const QString sentence = "We should probably delve into the budget before Friday, it\u2019s important. ";
    QString value;
    while (value.size() < units)
        value += sentence;
    return value.left(units);
}

// Seconds per call of fn, over `calls` calls.
template <typename F> double secondsPerCall(F&& fn, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void reportAnchor(benchmark::State& state, double seconds, const QString& value) {
    const double anchor = secondsPerCall(
        [&] {
            QString copy(value.constData(), value.size());
            benchmark::DoNotOptimize(copy);
        },
        200);
    state.counters["anchor_us"] = anchor * 1e6;
    state.counters["ratio"] = seconds / anchor;
}

void writtenRangeInLargeField(benchmark::State& state) {
    const qsizetype units = state.range(0);
    const QString before = largeValue(units);
    const TextRange range{units / 2, 20};
    const ApplyTarget target{std::nullopt, 1, range, before.mid(range.location, range.length),
                             "a rewrite of the text!"};
    QString value = before;
    value.replace(range.location, range.length, target.revised);

    const auto start = std::chrono::steady_clock::now();
    std::int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteSafety::writtenRange(value, before, target));
        ++calls;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
    reportAnchor(state, seconds, value);
}
BENCHMARK(writtenRangeInLargeField)->Arg(8000)->Arg(400000)->Unit(benchmark::kMicrosecond);

void lettersAndDigitsAtReviewLimit(benchmark::State& state) {
    const QString text = largeValue(8000);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextNormalizer::lettersAndDigits(text));
        ++calls;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
    reportAnchor(state, seconds, text);
}
BENCHMARK(lettersAndDigitsAtReviewLimit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
