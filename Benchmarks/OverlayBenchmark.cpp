// The overlay's drawing costs. The card lays out and paints the word diff the moment a rewrite
// completes, so a review at the length limit (8,000 UTF-16 units) must fit well inside a frame; the
// badge repaints every display frame while it animates, and so does the card while it appears,
// changes height, cross-fades between Changes and Clean or pulses while accepting, and its first
// pop-in in a fresh process, frame by frame with the event loop turned as on screen. Each figure
// stands beside an anchor measured in the same run: the same text laid out and drawn plainly (for
// the card's frames with its layout made once, as the card keeps its own), and a plain fill of the
// badge's panel.
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayPresentation.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/RasterBands.h"
#include "CorvelleUIKit/ScaledBlend.h"
#include "OneProcessor.h"
#include "ProcessTime.h"
#include "QtBenchmark.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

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

// A suggestion of `units` UTF-16 units.
Suggestion suggestionOf(qsizetype units) {
    const auto [original, revised] = texts(units);
    Suggestion s;
    s.context.text = original;
    s.original = original;
    s.revised = revised;
    s.rationale = "Shorter and plainer.";
    return s;
}

// The card panel's size, drawn at a device pixel ratio of 2, and the body's visible part.
const QSize frameSize(452, 560);
const QRectF visibleBody(0, 0, 352, 340);

// One frame of plain text: the visible part of a laid-out text, drawn onto a cleared frame.
void paintPlain(QImage& frame, const QTextLayout& layout) {
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setClipRect(visibleBody);
    layout.draw(&painter, QPointF(0, 0));
    painter.end();
    benchmark::DoNotOptimize(frame.bits());
}

QImage frameImage() {
    QImage frame(frameSize * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    return frame;
}

// Wraps the layout to the card body's width, lines 3 points apart.
void layOut(QTextLayout& layout) {
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(352);
        line.setPosition(QPointF(0, y));
        y += line.height() + 3;
    }
    layout.endLayout();
}

// Repaints `region` of the card's frame as a window does: its backing store clears the region,
// and the engine clips the view's painting to the region's device pixels (its system clip).
void paintRegion(QImage& frame, CardRootView& view, const QRegion& region, Clock::TimePoint now) {
    {
        QPainter clear(&frame);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : region)
            clear.fillRect(rect, Qt::transparent);
    }
    const double ratio = frame.devicePixelRatio();
    frame.paintEngine()->setSystemClip(QTransform::fromScale(ratio, ratio).map(region));
    QPainter painter(&frame);
    view.paintAt(painter, now);
    painter.end();
    frame.paintEngine()->setSystemClip({});
}

// A change of the open card's content at 8,000 units, as the user meets it: from the new content
// (the word diff made as the finished rewrite arrives) to the end of the first frame that shows it,
// the card laid out, its layers drawn in the rest of that turn of the event loop and the frame
// painted. The card was shown before, so it knows the window's pixel ratio. A completing rewrite
// moves the height: the settled card's background is made after this frame, between frames, and
// the card frames' height change shows that time ("between"). Argument 0: the rewrite streaming
// in completes; 1: a new suggestion replaces the one shown. With a second argument of 1 on one
// processor (see OneProcessor).
void contentChange(benchmark::State& state) {
    Fixture& f = fixture();
    ManualClock& clock = f.platform.clock();
    const bool replaces = state.range(0) == 1;
    std::optional<OneProcessor> pinned;
    if (state.range(1) == 1)
        pinned.emplace();
    const Suggestion suggestion = suggestionOf(ReviewLimits::maximumCharacters);
    Suggestion earlier = suggestion;
    earlier.id = QUuid::createUuid();
    earlier.revised = suggestion.original;
    const CardContent before =
        replaces ? CardContent::ready(ReadySuggestion(earlier))
                 : CardContent::streaming({suggestion.original, WritingKind::message, {}},
                                          suggestion.revised.left(suggestion.revised.size() - 40));
    CardModel model;
    CardRootView view(model, clock);
    view.resize(frameSize);
    QImage frame = frameImage();
    const QRegion whole(view.rect());
    auto paint = [&](const QRegion& region) { paintRegion(frame, view, region, clock.now()); };
    double wall = 0;
    for (auto _ : state) {
        model.setContent(before);
        QCoreApplication::sendPostedEvents();
        clock.advance(std::chrono::seconds(2));
        paint(whole);
        const Clock::TimePoint shown = clock.now();

        const double begin = processSeconds();
        const auto wallBegin = std::chrono::steady_clock::now();
        model.setContent(CardContent::ready(ReadySuggestion(suggestion)));
        QCoreApplication::sendPostedEvents();
        clock.advance(std::chrono::microseconds(16667));
        paint(view.changedRegion(shown, clock.now()) & whole);
        benchmark::DoNotOptimize(frame.bits());
        state.SetIterationTime(processSeconds() - begin);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
    }
    state.counters["units"] = double(suggestion.revised.size());
    state.counters["wall_ms"] =
        wall / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1e3;
    state.SetLabel(replaces ? "new suggestion" : "rewrite completes");
}
BENCHMARK(contentChange)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

// Anchor: the same rewrite laid out once and its visible part drawn as plain text, no diff, no
// card. With an argument of 1 on one processor.
void plainTextLayoutAndPaint(benchmark::State& state) {
    fixture();
    std::optional<OneProcessor> pinned;
    if (state.range(0) == 1)
        pinned.emplace();
    const QString text = suggestionOf(ReviewLimits::maximumCharacters).revised;
    QImage frame = frameImage();
    for (auto _ : state) {
        const double begin = processSeconds();
        QTextLayout layout(text, Theme::systemFont(13.5));
        layOut(layout);
        paintPlain(frame, layout);
        state.SetIterationTime(processSeconds() - begin);
    }
}
BENCHMARK(plainTextLayoutAndPaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The card's animations, frame by frame.
// `still` is no animation: the ready card at rest, repainted whole as on an expose. Every frame
// that redraws the whole card costs at least that.
enum class Motion { appearing, heightChange, styleChange, accepting, still };
const char* motionName(Motion motion) {
    switch (motion) {
    case Motion::appearing:
        return "appearing";
    case Motion::heightChange:
        return "height change";
    case Motion::styleChange:
        return "Changes<->Clean";
    case Motion::accepting:
        return "accepting";
    case Motion::still:
        return "still, repainted whole";
    }
    return "";
}

// Paints the card frame after frame, 1/60 s apart, through a play of the animation, and then
// plays it again. A play starts outside the frames, as a click or a model change starts it: the
// card lays itself out and draws the layers its frames reuse then, as in use; that start is timed
// on its own and shown beside the frames. Every frame of a play is measured, the first included.
// Each frame repaints what the panel's frames repaint, what the model change and the running
// animations change over the frame before, cleared first as a translucent window's backing store
// clears what it repaints. With a third argument of 1 every thread of the process keeps to one
// processor (see OneProcessor). Between frames the event loop's turn runs what the card left for
// it (the layers of the settled card while its height moves), timed on its own: the most it took
// between two frames of a play is shown beside the frames.
void cardFrame(benchmark::State& state) {
    constexpr int framesPerPlay = 18; // 0.3 s: the longest of the card's eases
    Fixture& f = fixture();
    ManualClock& clock = f.platform.clock();
    const qsizetype units = state.range(0);
    const auto motion = Motion(state.range(1));
    std::optional<OneProcessor> pinned;
    if (state.range(2) == 1)
        pinned.emplace();
    const Suggestion suggestion = suggestionOf(units);
    const CardContent ready = CardContent::ready(ReadySuggestion(suggestion));
    // A height change ends at another height in every other play, as each new rewrite does, so
    // that no play finds the settled card of the one before.
    Suggestion longerReason = suggestion;
    longerReason.rationale = "Shorter and plainer, with the same meaning and the facts kept as they were.";
    const CardContent otherReady = CardContent::ready(ReadySuggestion(longerReason));
    const OriginalText original{suggestion.original, WritingKind::message, {}};
    CardModel model;
    CardRootView view(model, clock);
    view.resize(frameSize);
    model.setContent(ready);
    QImage frame = frameImage();
    const QRegion whole(view.rect());
    Clock::TimePoint shown;
    auto paint = [&](const QRegion& region) { paintRegion(frame, view, region, clock.now()); };
    auto settle = [&] {
        QCoreApplication::sendPostedEvents();
        clock.advance(std::chrono::seconds(2));
        paint(whole);
        shown = clock.now();
    };
    // Settles the card in the state before the animation, then starts it: the start alone is timed.
    auto start = [&](int play) {
        switch (motion) {
        case Motion::appearing:
            model.setContent(std::nullopt);
            settle();
            break;
        case Motion::heightChange:
            model.setContent(CardContent::streaming(original, suggestion.revised.left(60)));
            settle();
            break;
        case Motion::styleChange:
        case Motion::accepting:
        case Motion::still:
            model.setIsApplying(false);
            settle();
            break;
        }
        const auto begin = std::chrono::steady_clock::now();
        switch (motion) {
        case Motion::appearing:
            model.setContent(ready);
            break;
        case Motion::heightChange:
            model.setContent(play % 2 ? otherReady : ready);
            break;
        case Motion::styleChange:
            model.setDiffStyle(play % 2 ? DiffText::Style::inlined : DiffText::Style::revisedOnly);
            break;
        case Motion::accepting:
            model.setIsApplying(true);
            break;
        case Motion::still:
            break;
        }
        QCoreApplication::sendPostedEvents(); // the rest of the event loop's turn, before a frame
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    std::vector<double> perFrame(framesPerPlay, 0), perGap(framesPerPlay, 0);
    double starting = 0, area = 0;
    int frameIndex = 0, plays = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frameIndex == 0) {
            starting += start(plays++);
        }
        clock.advance(std::chrono::microseconds(16667));
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        const QRegion changed =
            motion == Motion::still ? whole : view.changedRegion(shown, clock.now()) & whole;
        if (!changed.isEmpty())
            paint(changed);
        shown = clock.now();
        benchmark::DoNotOptimize(frame.bits());
        perFrame[size_t(frameIndex)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (const QRect& rect : changed)
            area += double(rect.width()) * rect.height();
        state.PauseTiming();
        const auto gap = std::chrono::steady_clock::now();
        QCoreApplication::sendPostedEvents();
        perGap[size_t(frameIndex)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - gap).count();
        state.ResumeTiming();
        frameIndex = (frameIndex + 1) % framesPerPlay;
        ++frames;
    }
    const int fullPlays = std::max(plays - (frameIndex ? 1 : 0), 1);
    // The slowest frame of a play: each frame's mean time over the plays, the greatest.
    // Once the animation is over the open card asks for no frames at all.
    model.setIsApplying(false);
    clock.advance(std::chrono::seconds(2));
    state.counters["idle_frames_per_s"] = view.isAnimating(clock.now()) ? 60 : 0;
    const auto slowest = std::max_element(perFrame.begin(), perFrame.end());
    state.counters["slowest_ms"] = *slowest / fullPlays * 1e3;
    state.counters["slowest_frame"] = double(slowest - perFrame.begin());
    state.counters["start_ms"] = starting / std::max(plays, 1) * 1e3;
    state.counters["between_ms"] = *std::max_element(perGap.begin(), perGap.end()) / fullPlays * 1e3;
    // The share of the panel a frame repaints, on average.
    state.counters["repainted"] =
        area / (std::max(frames, 1) * double(frameSize.width()) * frameSize.height());
    state.SetLabel(motionName(motion));
}
BENCHMARK(cardFrame)
    ->ArgsProduct({{100, 2000, ReviewLimits::maximumCharacters}, {0, 1, 2, 3, 4}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Anchor: the same visible text painted plainly with its layout made once.
void plainTextFrame(benchmark::State& state) {
    fixture();
    std::optional<OneProcessor> pinned;
    if (state.range(1) == 1)
        pinned.emplace();
    QTextLayout layout(suggestionOf(state.range(0)).revised, Theme::systemFont(13.5));
    layOut(layout);
    QImage frame = frameImage();
    for (auto _ : state)
        paintPlain(frame, layout);
}
BENCHMARK(plainTextFrame)
    ->ArgsProduct({{100, 2000, ReviewLimits::maximumCharacters}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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

// The card panel's present animation, frame by frame, as a user meets it: a new ready card
// arrives (laid out, the layers its frames reuse drawn in the rest of that turn of the event
// loop), and a moment later the panel pops it in (scaling from 0.92 about the badge's side, 6
// points off, and fading in), the whole panel repainted every frame through the card's picture.
// The arrival and the present are timed on their own; every frame of a play is measured, the
// first included, and printed: the mean over the plays and the median (a frame the scheduler
// took the processor from once stands out in the mean alone).
// Beside the time each frame took, the processor time the process spent on it: its own work,
// without what other processes of a busy machine took meanwhile. With a second argument of 1 on
// one processor; with a third of 1 the card pops in while it works (the text shimmering), as when
// the user opens it before the rewrite is ready.
struct PopInCosts {
    std::vector<std::vector<double>> frames, work; // each frame's time and work in every play
    double arrival = 0, start = 0;
    // A fresh process's first pop-in: the slowest arrival, and the slowest turn after the arrival
    // while the card is still closed (summed over the plays, and the slowest of all).
    double arrivalWorst = 0, closed = 0, closedWorst = 0;
    int plays = 0;
    static std::vector<double> means(const std::vector<std::vector<double>>& costs) {
        std::vector<double> result;
        for (const std::vector<double>& play : costs)
            result.push_back(std::accumulate(play.begin(), play.end(), 0.0) /
                             double(std::max<size_t>(play.size(), 1)));
        return result;
    }
    // What frame `k` of a play took, and the processor time the process spent on it.
    void add(size_t k, double time, double processor) {
        if (frames.size() <= k) {
            frames.emplace_back();
            work.emplace_back();
        }
        frames[k].push_back(time);
        work[k].push_back(processor);
    }
    // Every frame's mean, median and worst over the plays, and its mean work, a line each.
    void printFrames() const {
        const std::vector<double> mean = means(frames), median = medians(frames), most = worst(frames),
                                  processor = means(work);
        for (const auto& [what, values] : {std::pair{"mean", &mean}, std::pair{"median", &median},
                                           std::pair{"worst", &most}, std::pair{"work", &processor}}) {
            std::printf("  %-6s (ms):", what);
            for (const double cost : *values)
                std::printf(" %.2f", cost * 1e3);
            std::printf("\n");
        }
    }
    static std::vector<double> worst(const std::vector<std::vector<double>>& costs) {
        std::vector<double> result;
        for (const std::vector<double>& play : costs)
            result.push_back(play.empty() ? 0 : *std::max_element(play.begin(), play.end()));
        return result;
    }
    static std::vector<double> medians(const std::vector<std::vector<double>>& costs) {
        std::vector<double> result;
        for (std::vector<double> play : costs) {
            std::nth_element(play.begin(), play.begin() + std::ptrdiff_t(play.size() / 2), play.end());
            result.push_back(play.empty() ? 0 : play[play.size() / 2]);
        }
        return result;
    }
};
PopInCosts popInCosts[3][2][2];
void cardPopIn(benchmark::State& state) {
    Fixture& f = fixture();
    ManualClock& clock = f.platform.clock();
    const int sizeIndex = int(state.range(0));
    const qsizetype units =
        std::array<qsizetype, 3>{100, 2000, ReviewLimits::maximumCharacters}[size_t(sizeIndex)];
    std::optional<OneProcessor> pinned;
    if (state.range(1) == 1)
        pinned.emplace();
    const bool working = state.range(2) == 1;
    // Two suggestions of the same length, so that every play shows a card it has not shown before.
    Suggestion first = suggestionOf(units), second = first;
    std::swap(second.original, second.revised);
    second.context.text = second.original;
    auto content = [&](const Suggestion& suggestion) {
        return working ? CardContent::analyzing(OriginalText{suggestion.original, WritingKind::message, {}})
                       : CardContent::ready(ReadySuggestion(suggestion));
    };
    const CardContent contents[] = {content(first), content(second)};
    CardModel model;
    auto* view = new CardRootView(model, clock);
    CardContainer container(view, clock);
    container.resize(frameSize);
    // Never shown: frames paint into `frame` alone, the stand-in for the window's backing store at
    // a pixel ratio of 2. Shown, it would paint its own backing store too, at the offscreen
    // screen's ratio of 1, and the card would draw its layers at the two ratios in turn.
    QImage frame = frameImage();
    auto paint = [&] {
        frame.fill(Qt::transparent);
        container.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    // Hidden: scaled about the badge's centre above the card's top-left corner, 6 points towards it.
    QTransform hidden;
    hidden.translate(40, 10 - 6);
    hidden.scale(0.92, 0.92);
    hidden.translate(-40, -10);
    auto since = [](std::chrono::steady_clock::time_point begin) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    int play = 0;
    auto popIn = [&](PopInCosts* costs) {
        // The card arrives: laid out, and its layers drawn before the turn of the event loop ends.
        auto begin = std::chrono::steady_clock::now();
        model.setContent(contents[play++ % 2]);
        QCoreApplication::sendPostedEvents();
        const double arrival = since(begin);
        clock.advance(std::chrono::seconds(2));
        FrameDriver::of(&container).frame();
        // The panel presents it.
        begin = std::chrono::steady_clock::now();
        CardLayerAnimation::run(container, CardContainer::Pose{hidden, 0}, QTransform(), 1, true, 0, false);
        const double start = since(begin);
        for (size_t k = 0; container.hasAnimations(clock.now()) && k < 120; ++k) {
            clock.advance(std::chrono::microseconds(16667));
            const double processor = processSeconds();
            begin = std::chrono::steady_clock::now();
            FrameDriver::of(&container).frame();
            paint();
            benchmark::DoNotOptimize(frame.bits());
            if (costs)
                costs->add(k, since(begin), processSeconds() - processor);
        }
        if (costs) {
            costs->arrival += arrival;
            costs->start += start;
            ++costs->plays;
        }
    };
    // Once untimed, as a card shown before: the card has been drawn at the frames' pixel ratio,
    // as in its window (never shown here, the container would take the offscreen screen's ratio
    // for the first picture).
    popIn(nullptr);
    PopInCosts& costs = popInCosts[sizeIndex][state.range(1)][state.range(2)];
    costs = {};
    for (auto _ : state)
        popIn(&costs);
    const std::vector<double> means = PopInCosts::means(costs.frames),
                              medians = PopInCosts::medians(costs.frames);
    const auto slowest = std::max_element(means.begin(), means.end());
    state.counters["frames"] = double(means.size());
    state.counters["slowest_ms"] = slowest == means.end() ? 0 : *slowest * 1e3;
    state.counters["slowest_frame"] = double(slowest - means.begin());
    state.counters["slowest_median_ms"] =
        medians.empty() ? 0 : *std::max_element(medians.begin(), medians.end()) * 1e3;
    state.counters["arrival_ms"] = costs.arrival / std::max(costs.plays, 1) * 1e3;
    state.counters["start_ms"] = costs.start / std::max(costs.plays, 1) * 1e3;
    state.counters["units"] = double(units);
    state.SetLabel(working ? "working" : "ready");
}
BENCHMARK(cardPopIn)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->MinTime(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The card's first pop-in in a fresh process, as the user meets it after Corvelle starts: the
// overlay starts and the event loop turns through a quiet second; the user's text gets its badge.
// Then, as `FirstCard` says, its rewrite arrives and a moment later the user opens the card; or
// the card is asked for while the text is read (the text shimmering); or the rewrite arrives with
// the card opened at once, as a review the user asked for or one set to open by itself does. Every
// turn of the event loop is a frame of the windows, as on screen: the animation driver advances
// every window's frames, then the event loop runs what they and anything else queued, the windows'
// paints at a pixel ratio of 2 included. The first frame is the turn in which the card is asked
// for: it presents the card and paints it. A card opened as its rewrite arrives stays clear while
// its pictures and its window's memory are made a part a turn; those turns are timed as frames
// like the others. Each sample is a child process of this program (see
// main), which reports the arrival (the turn the content comes in), the slowest of the half
// second's turns after it while the card is closed, and every frame of the pop-in on its standard
// output, in milliseconds of time and of processor work:
//   arrival <ms> <work ms>
//   closed <ms> <work ms>
//   frame <ms> <work ms>
enum class FirstCard { readyThenOpened, workingThenOpened, openedAsItArrives };
const char* firstCardName(FirstCard kind) {
    switch (kind) {
    case FirstCard::readyThenOpened:
        return "ready card, opened after it arrived";
    case FirstCard::workingThenOpened:
        return "working card, opened while reading";
    case FirstCard::openedAsItArrives:
        return "ready card, opened as it arrives";
    }
    return "";
}

int freshPopIn(qsizetype units, FirstCard kind) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    static int argc = 1;
    static char name[] = "OverlayBenchmark";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    SteppedAnimationDriver driver;
    driver.install();
    ScriptedPlatform platform;
    platform.install();
    ManualClock& clock = platform.clock();
    SuggestionStore store;
    AppSettings settings(platform.defaults());
    OverlayController overlay(store, settings, platform.services());
    constexpr std::chrono::microseconds frame(16667);
    // A turn of the event loop that starts with `act`, timed: in milliseconds and in milliseconds of
    // the process's processor time.
    auto timed = [](const std::function<void()>& act) {
        const double processor = processSeconds();
        const auto begin = std::chrono::steady_clock::now();
        act();
        QCoreApplication::processEvents();
        return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() *
                             1e3,
                         (processSeconds() - processor) * 1e3};
    };
    auto nextFrame = [&] {
        clock.advance(frame);
        driver.step(frame);
    };
    auto quiet = [&](double seconds) {
        for (int k = 0; k < int(seconds * 60); ++k)
            timed(nextFrame);
    };
    overlay.start();
    quiet(1);
    Suggestion suggestion = suggestionOf(units);
    TextContext& field = suggestion.context;
    field.appName = QStringLiteral("Mail");
    field.processIdentifier = 7;
    field.textRange = {0, field.text.size()};
    field.anchorRect = QRectF(400, 500, 200, 17);
    field.caretRect = QRectF(600, 500, 2, 17);
    field.elementFrame = QRectF(380, 440, 600, 137);
    store.setPhase(SuggestionPhase::watching(field));
    quiet(1);
    const SuggestionPhase arriving = kind == FirstCard::workingThenOpened
                                         ? SuggestionPhase::analyzing(field)
                                         : SuggestionPhase::ready(suggestion);
    std::pair first{0.0, 0.0};
    if (kind == FirstCard::openedAsItArrives) {
        first = timed([&] {
            store.setPhase(arriving);
            store.setIsCardOpen(true);
        });
    } else {
        const auto [time, work] = timed([&] { store.setPhase(arriving); });
        std::printf("arrival %.4f %.4f\n", time, work);
        // The turns after it, the card still closed, while what it will show is made.
        std::pair slowest{0.0, 0.0};
        for (int k = 0; k < 30; ++k)
            slowest = std::max(slowest, timed(nextFrame));
        std::printf("closed %.4f %.4f\n", slowest.first, slowest.second);
        first = timed([&] { store.setIsCardOpen(true); });
    }
    std::printf("frame %.4f %.4f\n", first.first, first.second);
    const CardContainer& container = *overlay.cardContainer();
    for (int k = 0; k < 120 && container.hasAnimations(clock.now()); ++k) {
        const auto [time, work] = timed(nextFrame);
        std::printf("frame %.4f %.4f\n", time, work);
    }
    std::fflush(stdout);
    return 0;
}

// Runs one fresh process of this program for the first pop-in and reads what it reports.
struct FreshSample {
    double arrival = 0, closed = 0;
    std::vector<double> frames, work;
};
std::optional<FreshSample> spawnFreshPopIn(qsizetype units, FirstCard kind) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string size = std::to_string(units), how = std::to_string(int(kind));
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--fresh-pop-in"),
                               const_cast<char*>(size.c_str()), const_cast<char*>(how.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; error == 0 && (n = ::read(out[0], chunk, sizeof chunk)) != 0;)
        if (n > 0)
            text.append(chunk, size_t(n));
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    FreshSample sample;
    std::istringstream lines(text);
    std::string what;
    double time = 0, work = 0;
    while (lines >> what >> time >> work) {
        if (what == "arrival") {
            sample.arrival = time * 1e-3;
        } else if (what == "closed") {
            sample.closed = time * 1e-3;
        } else if (what == "frame") {
            sample.frames.push_back(time * 1e-3);
            sample.work.push_back(work * 1e-3);
        }
    }
    if (sample.frames.empty())
        return std::nullopt;
    return sample;
}

// Every frame of the first pop-in over the fresh processes, kept as cardPopIn keeps its plays. With
// a second argument of 1 on one processor (the children keep to the processor of this process).
PopInCosts firstPopInCosts[3][2][3];
void cardFirstPopIn(benchmark::State& state) {
    fixture();
    const int sizeIndex = int(state.range(0));
    const qsizetype units =
        std::array<qsizetype, 3>{100, 2000, ReviewLimits::maximumCharacters}[size_t(sizeIndex)];
    std::optional<OneProcessor> pinned;
    if (state.range(1) == 1)
        pinned.emplace();
    const auto kind = FirstCard(state.range(2));
    PopInCosts& costs = firstPopInCosts[sizeIndex][state.range(1)][state.range(2)];
    costs = {};
    for (auto _ : state) {
        const std::optional<FreshSample> sample = spawnFreshPopIn(units, kind);
        if (!sample) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        for (size_t k = 0; k < sample->frames.size(); ++k)
            costs.add(k, sample->frames[k], sample->work[k]);
        costs.arrival += sample->arrival;
        costs.arrivalWorst = std::max(costs.arrivalWorst, sample->arrival);
        costs.closed += sample->closed;
        costs.closedWorst = std::max(costs.closedWorst, sample->closed);
        ++costs.plays;
        state.SetIterationTime(sample->frames.front());
    }
    state.counters["units"] = double(units);
    state.SetLabel(firstCardName(kind));
}
BENCHMARK(cardFirstPopIn)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A card-sized layer blended into a frame, faded and scaled as the card's layer is while it pops
// in: drawn plainly (the raster engine hands the blend to its global thread pool), through the
// kit's banded drawing (as the card draws it), by the raster engine in bands of 24 rows on the
// calling thread (2: the anchor for the kit's own scaler), and by the kit's scaler alone on the
// calling thread (3). With a second argument of 1, on one processor.
enum class LayerWay { plain, kit, engineBands, scaler };
void layerBlend(benchmark::State& state) {
    fixture();
    const auto way = LayerWay(state.range(0));
    std::optional<OneProcessor> pinned;
    if (state.range(1) == 1)
        pinned.emplace();
    QImage layer(frameSize * 2, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(2);
    layer.fill(QColor(250, 250, 252, 230));
    QImage frame = frameImage();
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.8);
        painter.translate(226, 40);
        painter.scale(0.96, 0.96);
        painter.translate(-226, -40);
        const QRectF target(QPointF(0, 0), layer.deviceIndependentSize());
        switch (way) {
        case LayerWay::plain:
            painter.drawImage(QPointF(0, 0), layer);
            break;
        case LayerWay::kit:
            drawImageInBands(painter, QPointF(0, 0), layer);
            break;
        case LayerWay::engineBands: {
            const QTransform back = painter.deviceTransform().inverted();
            for (int top = 0; top < frame.height(); top += 24) {
                painter.setClipRect(back.mapRect(QRectF(0, top, frame.width(), 24)));
                painter.drawImage(target, layer, QRectF(layer.rect()));
            }
            break;
        }
        case LayerWay::scaler:
            if (const auto blend = ScaledBlend::prepare(frame, painter.deviceTransform(), target, layer,
                                                        QRectF(layer.rect()), painter.opacity(),
                                                        painter.compositionMode(), frame.rect()))
                blend->drawRows(0, frame.height());
            break;
        }
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    const char* names[] = {"plain", "kit", "engine in bands", "scaler"};
    state.SetLabel(names[int(way)]);
}
BENCHMARK(layerBlend)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Prints each figure beside its anchor and the ratio, and the share of a 60 Hz frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime() * unitScale(run.time_unit);
            if (const auto slowest = run.counters.find("slowest_ms"); slowest != run.counters.end())
                slowest_[run.benchmark_name()] = slowest->second.value * 1e-3;
            if (const auto start = run.counters.find("start_ms"); start != run.counters.end())
                start_[run.benchmark_name()] = start->second.value * 1e-3;
            if (const auto between = run.counters.find("between_ms"); between != run.counters.end())
                between_[run.benchmark_name()] = between->second.value * 1e-3;
            if (const auto share = run.counters.find("repainted"); share != run.counters.end())
                repainted_[run.benchmark_name()] = share->second.value;
            if (const auto idle = run.counters.find("idle_frames_per_s"); idle != run.counters.end())
                idleFrames_ = std::max(idleFrames_, idle->second.value);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto line = [&](const char* what, const std::string& name, const std::string& anchor) {
            if (!times_.count(name) || !times_.count(anchor))
                return;
            const double t = times_[name], a = times_[anchor];
            std::printf("%-50s %9.3f ms  anchor %9.3f ms  ratio %6.1f  (%5.1f%% of a 60 Hz frame)\n", what,
                        t * 1e3, a * 1e3, t / a, t / (1.0 / 60) * 100);
        };
        // A content change to its first frame beside the plain layout and paint of the same window;
        // the goal: at most 8 ms on one processor.
        for (const int pinned : {0, 1})
            for (const int replaces : {0, 1}) {
                const std::string what = std::string("content change, ") +
                                         (replaces ? "new suggestion" : "rewrite completes") +
                                         (pinned ? " (one processor)" : "");
                line(what.c_str(),
                     "contentChange/" + std::to_string(replaces) + "/" + std::to_string(pinned) +
                         "/manual_time",
                     "plainTextLayoutAndPaint/" + std::to_string(pinned) + "/manual_time");
            }
        // Each card frame beside the same visible text painted plainly with a cached layout:
        // the mean frame and the slowest frame of a play, each with its ratio. The goal: every
        // frame at most 1.5 times the plain paint, and at most 4 ms on one processor. Beside them,
        // what the model change that starts the animation costs outside the frames, and the share
        // of the panel a frame repaints on average, and the most work done between two frames.
        std::printf("\n%-52s %8s %8s %8s %7s %7s %8s %10s %8s\n", "card frame (units, animation)", "mean ms",
                    "slowest", "anchor", "mean x", "slow x", "start ms", "repainted", "between");
        for (const int pinned : {0, 1})
            for (const long units : {100L, 2000L, long(ReviewLimits::maximumCharacters)})
                for (const int motion : {0, 1, 2, 3, 4}) {
                    const std::string suffix = "/process_time/real_time";
                    const std::string name = "cardFrame/" + std::to_string(units) + "/" +
                                             std::to_string(motion) + "/" + std::to_string(pinned) + suffix;
                    const std::string anchor =
                        "plainTextFrame/" + std::to_string(units) + "/" + std::to_string(pinned) + suffix;
                    if (!times_.count(name) || !times_.count(anchor))
                        continue;
                    const double t = times_[name], slow = slowest_[name], a = times_[anchor];
                    const std::string what = std::to_string(units) + " units, " + motionName(Motion(motion)) +
                                             (pinned ? " (one processor)" : "");
                    std::printf("%-52s %8.2f %8.2f %8.2f %7.2f %7.2f %8.2f %9.0f%% %8.2f\n", what.c_str(),
                                t * 1e3, slow * 1e3, a * 1e3, t / a, slow / a, start_[name] * 1e3,
                                repainted_[name] * 100, between_[name] * 1e3);
                }
        if (idleFrames_ >= 0)
            std::printf("an open card standing still: %.0f frames a second\n\n", idleFrames_);
        // The card's pop-in, every frame beside the same visible text painted plainly: the goal is
        // every frame, the first included, at most 4 ms on one processor.
        const long sizes[] = {100L, 2000L, long(ReviewLimits::maximumCharacters)};
        // The machine's load when the figures were taken.
        if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
            char line[128] = {};
            if (std::fgets(line, sizeof line, load))
                std::printf("load average (1, 5, 15 min, runnable/threads, last pid): %s", line);
            std::fclose(load);
        }
        for (const int working : {0, 1})
            for (const int pinned : {0, 1})
                for (int size = 0; size < 3; ++size) {
                    const std::string suffix = "/min_time:1.000/process_time/real_time";
                    const std::string name = "cardPopIn/" + std::to_string(size) + "/" +
                                             std::to_string(pinned) + "/" + std::to_string(working) + suffix;
                    const std::string anchor = "plainTextFrame/" + std::to_string(sizes[size]) + "/" +
                                               std::to_string(pinned) + "/process_time/real_time";
                    const PopInCosts& costs = popInCosts[size][pinned][working];
                    if (costs.frames.empty() || !times_.count(anchor))
                        continue;
                    const double a = times_[anchor];
                    const std::vector<double> means = PopInCosts::means(costs.frames),
                                              medians = PopInCosts::medians(costs.frames),
                                              work = PopInCosts::means(costs.work);
                    const auto slowest = std::max_element(means.begin(), means.end());
                    const auto slowestMedian = std::max_element(medians.begin(), medians.end());
                    const auto slowestWork = std::max_element(work.begin(), work.end());
                    const int plays = std::max(costs.plays, 1);
                    std::printf(
                        "pop-in, %s card, %ld units%s, %d plays: arrival %.2f ms, start %.2f ms, %zu "
                        "frames; slowest frame: mean %.2f ms (frame %td), median %.2f ms (frame %td), "
                        "work %.2f ms (frame %td); anchor %.2f ms, slowest mean x %.2f\n",
                        working ? "working" : "ready", sizes[size], pinned ? " (one processor)" : "",
                        costs.plays, costs.arrival / plays * 1e3, costs.start / plays * 1e3, means.size(),
                        *slowest * 1e3, slowest - means.begin(), *slowestMedian * 1e3,
                        slowestMedian - medians.begin(), *slowestWork * 1e3, slowestWork - work.begin(),
                        a * 1e3, *slowest / a);
                    costs.printFrames();
                }
        // The first pop-in of a fresh process, every frame beside the same visible text painted
        // plainly: the goal is every frame, the first included, at most 4 ms on one processor.
        // Each frame's mean, median and worst over the processes, and its processor work.
        for (const int kind : {0, 1, 2})
            for (const int pinned : {0, 1})
                for (int size = 0; size < 3; ++size) {
                    const std::string anchor = "plainTextFrame/" + std::to_string(sizes[size]) + "/" +
                                               std::to_string(pinned) + "/process_time/real_time";
                    const PopInCosts& costs = firstPopInCosts[size][pinned][kind];
                    if (costs.frames.empty() || !times_.count(anchor))
                        continue;
                    const double a = times_[anchor];
                    const std::vector<double> means = PopInCosts::means(costs.frames),
                                              medians = PopInCosts::medians(costs.frames),
                                              worst = PopInCosts::worst(costs.frames),
                                              work = PopInCosts::means(costs.work);
                    const auto slowest = std::max_element(means.begin(), means.end());
                    std::printf(
                        "first pop-in of a fresh process, %s, %ld units%s, %d processes: arrival %.2f "
                        "ms (worst %.2f), slowest closed turn after it %.2f ms (worst %.2f); first "
                        "frame %.2f ms (median %.2f, worst %.2f, work %.2f), slowest frame "
                        "%.2f ms (frame %td); anchor %.2f ms, first x %.2f, slowest x %.2f\n",
                        firstCardName(FirstCard(kind)), sizes[size], pinned ? " (one processor)" : "",
                        costs.plays, costs.arrival / std::max(costs.plays, 1) * 1e3, costs.arrivalWorst * 1e3,
                        costs.closed / std::max(costs.plays, 1) * 1e3, costs.closedWorst * 1e3,
                        means.front() * 1e3, medians.front() * 1e3, worst.front() * 1e3, work.front() * 1e3,
                        *slowest * 1e3, slowest - means.begin(), a * 1e3, means.front() / a, *slowest / a);
                    costs.printFrames();
                }
        std::printf("\n");
        // Banded beside the plain blend of the same layer: the ratio is what bands save.
        line("layer blend, banded", "layerBlend/1/0/process_time/real_time",
             "layerBlend/0/0/process_time/real_time");
        line("layer blend, banded (one processor)", "layerBlend/1/1/process_time/real_time",
             "layerBlend/0/1/process_time/real_time");
        // The kit's own scaler alone beside the raster engine's smooth drawing of the same layer on
        // the same thread.
        line("layer blend, the kit's scaler", "layerBlend/3/0/process_time/real_time",
             "layerBlend/2/0/process_time/real_time");
        line("layer blend, the kit's scaler (one processor)", "layerBlend/3/1/process_time/real_time",
             "layerBlend/2/1/process_time/real_time");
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
    std::map<std::string, double> slowest_;
    std::map<std::string, double> start_;
    std::map<std::string, double> between_;
    std::map<std::string, double> repainted_;
    double idleFrames_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--fresh-pop-in")
        return freshPopIn(std::stoi(argv[2]), FirstCard(std::stoi(argv[3])));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
