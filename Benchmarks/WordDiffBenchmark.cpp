// Word diff of two texts at the review limit (8,000 UTF-16 units) that differ in a
// share of their words. The card shows the diff as soon as a rewrite completes, so it
// has to fit well inside one frame.
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace corvelle;

const QStringList vocabulary = {
    "the",  "team",     "will",     "review", "your",   "draft",  "before",  "Friday", "and",
    "we",   "should",   "probably", "delve",  "into",   "budget", "it's",    "really", "important",
    "to",   "leverage", "our",      "robust", "plan",   "moving", "forward", "with",   "clear",
    "next", "steps",    "for",      "every",  "person", "on",     "call",    "today",  "thanks",
};

struct Pair {
    QString original;
    QString revised;
};

// Builds an original of exactly `units` UTF-16 units and a rewrite of the same length
// in which `changedShare` of the words are swapped for other words of equal length.
Pair makePair(qsizetype units, double changedShare, unsigned seed) {
    std::mt19937 rng(seed);
    QStringList words;
    qsizetype length = 0;
    int sinceStop = 0;
    while (length < units) {
        QString word = vocabulary[int(rng() % vocabulary.size())];
        if (++sinceStop > 8 && rng() % 4 == 0) {
            word += rng() % 3 == 0 ? "," : ".";
            sinceStop = 0;
        }
        length += word.size() + 1;
        words.append(word);
    }
    QString original = words.join(' ').left(units);
    QStringList changed = original.split(' ');
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (QString& word : changed) {
        if (share(rng) >= changedShare)
            continue;
        QString replacement = word;
        for (int attempt = 0; attempt < 50 && replacement == word; ++attempt) {
            const QString& other = vocabulary[int(rng() % vocabulary.size())];
            if (other.size() <= word.size())
                replacement = other + QString(word.size() - other.size(), 'x');
        }
        if (replacement == word)
            replacement = QString(word.size(), 'z');
        word = replacement;
    }
    return {original, changed.join(' ')};
}

void diffAtReviewLimit(benchmark::State& state) {
    const double changedShare = double(state.range(0)) / 100.0;
    const Pair pair = makePair(ReviewLimits::maximumCharacters, changedShare, 7);
    qsizetype segments = 0;
    for (auto _ : state) {
        auto diff = WordDiff::diff(pair.original, pair.revised);
        segments = diff.size();
        benchmark::DoNotOptimize(diff);
    }
    state.counters["units"] = double(pair.original.size());
    state.counters["tokens"] = double(WordDiff::tokenize(pair.original).size());
    state.counters["segments"] = double(segments);
}
BENCHMARK(diffAtReviewLimit)->Arg(5)->Arg(60)->Unit(benchmark::kMillisecond);

void wordCountAtReviewLimit(benchmark::State& state) {
    const Pair pair = makePair(ReviewLimits::maximumCharacters, 0, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDiff::wordCount(pair.original));
}
BENCHMARK(wordCountAtReviewLimit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
