// The onboarding demonstrations repaint every display frame while they animate, so one frame of
// each page must leave room for 60 frames a second. Each page is played from its busiest moments
// (words blurring in, a card springing open over blurred panes, the accept burst) and painted
// frame after frame, beside the anchor measured in the same run: the same window painted with the
// scenes' texts as plain text.
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/Motion.h"
#include "OneProcessor.h"
#include "QtBenchmark.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace corvelle;

constexpr QSize pageSize(860, 502);

constexpr double scale = 2;

// A demonstration page in an off-screen 860 × 502 window on the manual clock, played up to a
// moment of its story.
template <typename Page> struct Stage {
    ScriptedPlatform platform;
    QWidget window;
    Page* page = new Page;

    explicit Stage(double at) {
        platform.install();
        EnvironmentScope::on(&window).setClock(&platform.clock());
        EnvironmentScope::on(&window).setAppearance(Appearance::light);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(pageSize);
        window.show();
        platform.clock().advance(seconds(at));
    }
    ~Stage() {
        window.hide();
        Platform::reset();
    }
};

QImage frameImage() {
    QImage image(pageSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// Paints the page frame after frame, 1/60 s apart, through the half second after the moment, and
// then again from the moment on a page played anew (untimed), so that every frame measured is one
// of that moment. Each frame repaints what the window's frames repaint, the part of the page its
// running animations change, over the frame before; `whole` repaints the whole page instead, as
// a window's first frame or a resize does. The last argument of 1 keeps all the process's threads
// to one processor: Qt's raster engine hands large fills and blends to a pool of threads, and on
// this virtual machine each cross-processor wake-up costs tens of microseconds, so the frame's own
// work shows apart from the scheduler's.
template <typename Page> void paintFrames(benchmark::State& state, double at, bool whole) {
    constexpr int framesPerPlay = 30;
    std::optional<OneProcessor> pinned;
    if (state.range(2) == 1)
        pinned.emplace();
    QImage image = frameImage();
    std::unique_ptr<Stage<Page>> stage;
    Clock::TimePoint shown;
    QRegion repainted;
    double area = 0;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QRect& rect : repainted)
            area += double(rect.width()) * rect.height();
        if (frame++ % framesPerPlay == 0) {
            stage.reset();
            stage = std::make_unique<Stage<Page>>(at);
            // The page keeps pictures of what stands still; the frames measured are those of a
            // running animation, after its first.
            image.fill(Theme::paper().light);
            stage->page->render(&image);
            shown = stage->platform.clock().now();
        }
        stage->platform.clock().advance(std::chrono::microseconds(16667));
        const Clock::TimePoint now = stage->platform.clock().now();
        state.ResumeTiming();
        if (whole) {
            image.fill(Theme::paper().light);
            repainted = stage->page->rect();
        } else {
            repainted = stage->page->changedRegion(shown, now);
        }
        stage->page->render(&image, QPoint(), repainted);
        shown = now;
        benchmark::DoNotOptimize(image.bits());
    }
    for (const QRect& rect : repainted)
        area += double(rect.width()) * rect.height();
    // The share of the window a frame repaints, on average.
    state.counters["repainted"] = area / (double(frame) * pageSize.width() * pageSize.height());
}

// Moments: the words of beat 4 blurring in; the pointer travelling; the accept with its burst and
// the card leaving; the polish card springing open over panes that blur; the card held.
const std::map<std::string, double> moments{
    {"beforeAfter/reveal", 9.16}, {"liveDemo/pointer", 23.74}, {"liveDemo/accept", 25.12},
    {"agents/caught", 8.74},      {"agents/held", 11.0},
};

// "moment", and whether the whole window is repainted.
std::string label(const char* moment, const benchmark::State& state) {
    return std::string(moment) + (state.range(1) == 1 ? " whole" : "");
}

void beforeAfterFrame(benchmark::State& state) {
    paintFrames<OnboardingBeforeAfterStep>(state, moments.at("beforeAfter/reveal"), state.range(1) == 1);
    state.SetLabel(label("beforeAfter/reveal", state));
}
BENCHMARK(beforeAfterFrame)
    ->Name("beforeAfter")
    ->ArgsProduct({{0}, {0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void liveDemoFrame(benchmark::State& state) {
    const char* moment = state.range(0) == 0 ? "liveDemo/pointer" : "liveDemo/accept";
    paintFrames<OnboardingLiveDemoStep>(state, moments.at(moment), state.range(1) == 1);
    state.SetLabel(label(moment, state));
}
BENCHMARK(liveDemoFrame)
    ->Name("liveDemo")
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void agentsFrame(benchmark::State& state) {
    const char* moment = state.range(0) == 0 ? "agents/caught" : "agents/held";
    paintFrames<OnboardingAgentsStep>(state, moments.at(moment), state.range(1) == 1);
    state.SetLabel(label(moment, state));
}
BENCHMARK(agentsFrame)
    ->Name("agents")
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Anchor: the same window with the scenes' texts drawn as plain wrapped text, no shapes.
void plainTextFrame(benchmark::State& state) {
    std::optional<OneProcessor> pinned;
    if (state.range(0) == 1)
        pinned.emplace();
    const QStringList texts{OnboardingLiveDemoTimeline::draft(), OnboardingLiveDemoTimeline::rewrite(),
                            OnboardingAgentStory::draft(), OnboardingAgentStory::polished(),
                            OnboardingEditExample::all()[0].original};
    QImage image = frameImage();
    for (auto _ : state) {
        image.fill(Theme::paper().light);
        QPainter painter(&image);
        painter.setFont(Theme::systemFont(12.5));
        painter.setPen(Qt::black);
        double y = 14;
        for (const QString& text : texts) {
            const QRectF box(56, y, 748, 90);
            painter.drawText(box, Qt::TextWordWrap, text);
            y += 92;
        }
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(plainTextFrame)
    ->Name("plainText")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Prints each frame beside the anchor, the ratio and the share of a 60 Hz frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions: the machine is shared, and single runs wander.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_.push_back(
                    {run.benchmark_name(),
                     run.report_label,
                     {run.GetAdjustedRealTime() / 1e3, run.GetAdjustedCPUTime() / 1e3},
                     run.counters.count("repainted") ? double(run.counters.at("repainted")) : 1.0});
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Wall time, and the processor time of all the process's threads (Qt's raster engine
        // hands large fills and blends to a pool of threads), each beside the anchor measured the
        // same way, left to the scheduler or kept to one processor.
        std::map<char, std::pair<double, double>> anchors;
        for (const auto& [name, label, t, repainted] : times_)
            if (name.rfind("plainText/", 0) == 0)
                anchors[pinning(name)] = t;
        std::printf("%-34s %-26s %-26s %-32s %s\n", "moment", "wall ms (plain, ratio)",
                    "cpu ms (plain, ratio)", "share of a 60 Hz frame", "window repainted");
        for (const auto& [name, label, t, repainted] : times_) {
            if (name.rfind("plainText/", 0) == 0 || !anchors.count(pinning(name)))
                continue;
            const auto [wall, cpu] = t;
            const auto [plainWall, plainCpu] = anchors[pinning(name)];
            const std::string moment = label + (pinning(name) == '1' ? " (one cpu)" : "");
            std::printf("%-34s %6.2f (%5.2f, %4.1f)       %6.2f (%5.2f, %4.1f)       wall %5.1f%%, cpu "
                        "%5.1f%%        %3.0f%%\n",
                        moment.c_str(), wall * 1e3, plainWall * 1e3, wall / plainWall, cpu * 1e3,
                        plainCpu * 1e3, cpu / plainCpu, wall * 60 * 100, cpu * 60 * 100, repainted * 100);
        }
    }

private:
    // "agents/0/1/repeats:5/process_time_median" → '1': kept to one processor or not.
    static char pinning(const std::string& name) {
        const auto end = name.find("/repeats");
        return end == std::string::npos || end == 0 ? '?' : name[end - 1];
    }
    struct Times {
        std::string name;
        std::string label; // the moment
        std::pair<double, double> wallAndCpu;
        double repainted; // the share of the window a frame repaints
    };
    std::vector<Times> times_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
