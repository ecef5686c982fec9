// The overlay's drawing costs. The card lays out and paints the word diff the moment a rewrite
// completes, so a review at the length limit (8,000 UTF-16 units) must fit well inside a frame; the
// badge repaints every display frame while it animates. Each figure stands beside an anchor
// measured in the same run: the same text laid out and drawn plainly, and a plain fill of the
// badge's panel.
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Text/Models.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

using namespace corvelle;

const QStringList vocabulary = {"the",      "team",   "will",   "review", "your",      "draft",
                                "before",   "Friday", "and",    "we",     "should",    "delve",
                                "into",     "budget", "it's",   "really", "important", "to",
                                "leverage", "our",    "robust", "plan",   "moving",    "forward"};

// An original of `units` UTF-16 units and a rewrite in which about a third of the words differ.
std::pair<QString, QString> texts(qsizetype units) {
    std::mt19937 rng(11);
    QStringList words;
    qsizetype length = 0;
    while (length < units) {
        words.append(vocabulary[int(rng() % vocabulary.size())]);
        length += words.back().size() + 1;
    }
    const QString original = words.join(' ').left(units);
    QStringList changed = original.split(' ');
    for (QString& word : changed)
        if (rng() % 3 == 0)
            word = vocabulary[int(rng() % vocabulary.size())];
    return {original, changed.join(' ').left(units)};
}

struct Fixture {
    ScriptedPlatform platform;
    Fixture() {
        static int argc = 1;
        static char name[] = "OverlayBenchmark";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
        platform.install();
    }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

Suggestion longSuggestion() {
    const auto [original, revised] = texts(ReviewLimits::maximumCharacters);
    Suggestion s;
    s.context.text = original;
    s.original = original;
    s.revised = revised;
    s.rationale = "Shorter and plainer.";
    return s;
}

// Lay out and paint the card from scratch: the word diff, the styled text, the measure and one frame.
void cardLayoutAndPaint(benchmark::State& state) {
    Fixture& f = fixture();
    const Suggestion suggestion = longSuggestion();
    QImage frame(452 * 2, 560 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        CardModel model;
        CardRootView view(model, f.platform.clock());
        view.resize(452, 560);
        model.setContent(CardContent::ready(ReadySuggestion(suggestion)));
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.paintAt(painter, f.platform.clock().now());
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["units"] = double(suggestion.original.size());
}
BENCHMARK(cardLayoutAndPaint)->Unit(benchmark::kMillisecond);

// Anchor: the same rewrite laid out once and drawn as plain text, no diff, no card.
void plainTextLayoutAndPaint(benchmark::State& state) {
    fixture();
    const QString text = longSuggestion().revised;
    QImage frame(452 * 2, 560 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        QTextLayout layout(text, Theme::systemFont(13.5));
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(352);
            line.setPosition(QPointF(0, y));
            y += line.height() + 3;
        }
        layout.endLayout();
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setClipRect(QRectF(0, 0, 352, 340));
        layout.draw(&painter, QPointF(0, 0));
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(plainTextLayoutAndPaint)->Unit(benchmark::kMillisecond);

// One frame of the badge's animation, at successive instants of 1/60 s: the working ring turning
// with the pulsing mark, and the applied burst with its rings and tag.
void badgeFrame(benchmark::State& state) {
    Fixture& f = fixture();
    IndicatorModel model;
    IndicatorRootView view(model, f.platform.clock());
    const bool applied = state.range(0) == 1;
    model.setBadgeOffset(applied ? QPointF(38, 50) : QPointF(10, 10));
    model.setState(applied ? IndicatorState::applied(40) : IndicatorState::analyzing());
    model.setEpoch(1);
    view.resize(applied ? 102 : 46, applied ? 102 : 48);
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    auto instant = f.platform.clock().now();
    int k = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.paintAt(painter, instant + std::chrono::microseconds(16667) * (k++ % 90));
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    state.SetLabel(applied ? "applied burst" : "working ring");
}
BENCHMARK(badgeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Anchor: filling the badge panel's frame once.
void panelFill(benchmark::State& state) {
    fixture();
    QImage frame(102 * 2, 102 * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.fillRect(QRectF(0, 0, 102, 102), QColor(255, 255, 255, 200));
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(panelFill)->Unit(benchmark::kMicrosecond);

// Prints each figure beside its anchor and the ratio, and the share of a 60 Hz frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime() * unitScale(run.time_unit);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto line = [&](const char* what, const std::string& name, const std::string& anchor) {
            if (!times_.count(name) || !times_.count(anchor))
                return;
            const double t = times_[name], a = times_[anchor];
            std::printf("%-34s %9.3f ms  anchor %9.3f ms  ratio %6.1f  (%5.1f%% of a 60 Hz frame)\n", what,
                        t * 1e3, a * 1e3, t / a, t / (1.0 / 60) * 100);
        };
        line("card layout+paint, 8,000 units", "cardLayoutAndPaint", "plainTextLayoutAndPaint");
        line("badge frame, working ring", "badgeFrame/0", "panelFill");
        line("badge frame, applied burst", "badgeFrame/1", "panelFill");
    }

private:
    static double unitScale(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-9;
        case benchmark::kMicrosecond:
            return 1e-6;
        case benchmark::kMillisecond:
            return 1e-3;
        default:
            return 1;
        }
    }
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
