// The onboarding demonstrations repaint every display frame while they animate, so every frame a
// user sees must fit in a 60 Hz frame. Each page is played as a user meets it: an 860 × 502
// window at two device pixels a point shows it, and every frame from its opening to the end of
// its story (60 a second of the page's own clock) is timed: the clock's step with what the
// story does at it, the frame the window's animations run and the repaint of what they changed.
// The anchor, measured in the same run, is the same window painting a page of plain text whole.
// Each page is played several times; a frame's figure is its median over the plays, so a
// frame slowed by another process on the shared machine does not pass for the page's own.
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "OneProcessor.h"
#include "QtBenchmark.h"

#include <QFile>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace corvelle;

constexpr QSize windowSize(860, 502);
constexpr auto frameStep = std::chrono::microseconds(16667);
constexpr int plays = 5;
constexpr int halfSecond = 30; // frames
// Frames of the plain text page timed per play.
constexpr int plainFrames = 120;

// The anchor's page: the scenes' texts drawn as plain wrapped text, no shapes.
class PlainTextPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        static const QStringList texts{OnboardingLiveDemoTimeline::draft(),
                                       OnboardingLiveDemoTimeline::rewrite(), OnboardingAgentStory::draft(),
                                       OnboardingAgentStory::polished(),
                                       OnboardingEditExample::all()[0].original};
        QPainter painter(this);
        painter.fillRect(rect(), Theme::paper().light);
        painter.setFont(Theme::systemFont(12.5));
        painter.setPen(Qt::black);
        double y = 14;
        for (const QString& text : texts) {
            painter.drawText(QRectF(56, y, 748, 90), Qt::TextWordWrap, text);
            y += 92;
        }
    }
};

// A page in an 860 × 502 window on the manual clock, in light appearance.
class Window {
public:
    explicit Window(QWidget* page) : page_(page) {
        platform_.install();
        EnvironmentScope::on(&window_).setClock(&platform_.clock());
        EnvironmentScope::on(&window_).setAppearance(Appearance::light);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window_.resize(windowSize);
        QCoreApplication::sendPostedEvents();
    }
    ~Window() {
        window_.hide();
        QCoreApplication::sendPostedEvents();
        Platform::reset();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The page comes on screen and is painted: the opening frame.
    void open() {
        opened_ = platform_.clock().now();
        window_.show();
        // The platform maps the window and exposes it; the window paints itself whole.
        QCoreApplication::processEvents();
        repaint();
    }
    // One frame later on the page's clock: the story's due steps, the window's animation frame,
    // the repaint of what it changed.
    void frame() {
        platform_.clock().advance(frameStep);
        FrameDriver::of(page_).frame();
        repaint();
    }
    // The plain page is still: each of its frames repaints it whole.
    void repaintWhole() {
        platform_.clock().advance(frameStep);
        page_->update();
        repaint();
    }
    // Seconds on the page since it opened.
    double onPage() { return std::chrono::duration<double>(platform_.clock().now() - opened_).count(); }
    double pixelRatio() const { return window_.devicePixelRatioF(); }

private:
    // The window's update request, now rather than on the platform's timer: it paints what its
    // widgets marked changed into the window's backing store, as a display frame does.
    void repaint() {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window_, &request);
    }

    ScriptedPlatform platform_;
    QWidget window_;
    QWidget* page_;
    Clock::TimePoint opened_;
};

template <typename F> double milliseconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Frame {
    double at = 0; // seconds on the page
    double ms = 0;
};

// What a page's frames cost, from the frames' medians over the plays.
struct Figures {
    int frames = 0;
    double mean = 0;
    double slowest = 0;
    double slowestAt = 0;
    double busiest = 0; // the mean of the busiest 30 frames in a row
    double busiestFrom = 0;
    double busiestTo = 0;
    std::vector<Frame> slowestFrames; // the few slowest, slowest first
};

Figures figuresOf(const std::vector<std::vector<Frame>>& runs) {
    std::size_t count = runs.front().size();
    for (const auto& run : runs)
        count = std::min(count, run.size());
    std::vector<Frame> median(count);
    std::vector<double> times(runs.size());
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t r = 0; r < runs.size(); ++r)
            times[r] = runs[r][k].ms;
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        median[k] = {runs.front()[k].at, times[times.size() / 2]};
    }
    Figures figures;
    figures.frames = int(count);
    double sum = 0, window = 0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += median[k].ms;
        if (median[k].ms > figures.slowest)
            figures.slowest = median[k].ms, figures.slowestAt = median[k].at;
        window += median[k].ms;
        if (k >= halfSecond)
            window -= median[k - halfSecond].ms;
        const std::size_t span = std::min<std::size_t>(k + 1, halfSecond);
        if (span == halfSecond || count < halfSecond) {
            if (window / double(span) > figures.busiest) {
                figures.busiest = window / double(span);
                figures.busiestFrom = median[k + 1 - span].at;
                figures.busiestTo = median[k].at;
            }
        }
    }
    figures.mean = count ? sum / double(count) : 0;
    std::sort(median.begin(), median.end(), [](const Frame& a, const Frame& b) { return a.ms > b.ms; });
    median.resize(std::min<std::size_t>(median.size(), 8));
    figures.slowestFrames = median;
    return figures;
}

struct PageRun {
    std::string name;
    Figures figures;
};
std::vector<PageRun> pageRuns;
std::vector<double> plainMeans; // the anchor's, before and after the pages
double pixelRatio = 0;

void setCounters(benchmark::State& state, const Figures& figures) {
    state.counters["frames"] = figures.frames;
    state.counters["mean_ms"] = figures.mean;
    state.counters["slowest_ms"] = figures.slowest;
    state.counters["slowest_at_s"] = figures.slowestAt;
    state.counters["busiest_half_s_ms"] = figures.busiest;
}

// Times `plays` plays, each giving its frames, and sets the run's figures.
template <typename Play> Figures timePlays(benchmark::State& state, Play play) {
    PinnedProcessors two(2);
    Figures figures;
    for (auto _ : state) {
        std::vector<std::vector<Frame>> runs;
        double total = 0;
        for (int k = 0; k < plays; ++k) {
            runs.push_back(play());
            for (const Frame& frame : runs.back())
                total += frame.ms;
        }
        figures = figuresOf(runs);
        state.SetIterationTime(total / 1e3 / plays);
    }
    setCounters(state, figures);
    return figures;
}

// Plays `Page` from its opening to the end of its story, `plays` times; `ending` makes, for each
// play, the test of whether its story has ended.
template <typename Page, typename Ending>
void playPage(benchmark::State& state, const char* name, Ending ending) {
    pageRuns.push_back({name, timePlays(state, [&] {
                            auto* page = new Page;
                            Window window(page);
                            auto storyEnded = ending();
                            std::vector<Frame> frames;
                            frames.push_back({0, milliseconds([&] { window.open(); })});
                            // (Bounded, so that a story that never ends cannot hold the run.)
                            while (!storyEnded(*page) && window.onPage() < 120) {
                                const double ms = milliseconds([&] { window.frame(); });
                                frames.push_back({window.onPage(), ms});
                            }
                            pixelRatio = window.pixelRatio();
                            return frames;
                        })});
}

void beforeAfter(benchmark::State& state) {
    // The first example's story ends as the next example takes its place.
    playPage<OnboardingBeforeAfterStep>(state, "before/after", [] {
        return [](OnboardingBeforeAfterStep& page) { return page.timeline().exampleIndex() != 0; };
    });
}

// A looping story has ended once it has come round to its first phase after its last.
template <typename Phase> auto loopEnded(Phase last, Phase first) {
    return [last, first] {
        return [last, first, seenLast = false](auto& page) mutable {
            const Phase phase = page.timeline().phase();
            seenLast = seenLast || phase == last;
            return seenLast && phase == first;
        };
    };
}

void liveDemo(benchmark::State& state) {
    playPage<OnboardingLiveDemoStep>(state, "live demo",
                                     loopEnded(OnboardingDemoPhase::replied, OnboardingDemoPhase::idle));
}

void agents(benchmark::State& state) {
    playPage<OnboardingAgentsStep>(state, "agents",
                                   loopEnded(OnboardingAgentPhase::replied, OnboardingAgentPhase::idle));
}

// Anchor: the same window painting the plain text page, frame after frame.
void plainText(benchmark::State& state) {
    plainMeans.push_back(timePlays(state, [] {
                             auto* page = new PlainTextPage;
                             Window window(page);
                             window.open();
                             std::vector<Frame> frames;
                             for (int k = 0; k < plainFrames; ++k) {
                                 const double ms = milliseconds([&] { window.repaintWhole(); });
                                 frames.push_back({window.onPage(), ms});
                             }
                             return frames;
                         }).mean);
}

// The anchor first, and again last: the two show how far the machine's load moved meanwhile.
BENCHMARK(plainText)->Name("plainText")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(beforeAfter)->Name("beforeAfter")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(liveDemo)->Name("liveDemo")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(agents)->Name("agents")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainText)->Name("plainTextAgain")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().trimmed().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Two device pixels a point, as on the displays the budget is set for.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nload average before %s, after %s; device pixel ratio %.0f; frames of 1/60 s on two "
                "processors, each the median of %d plays\n",
                loadBefore.c_str(), loadAverage().c_str(), pixelRatio, plays);
    if (plainMeans.empty())
        return 0;
    double plainMean = 0;
    for (double mean : plainMeans)
        plainMean += mean / double(plainMeans.size());
    std::printf("plain text page (anchor): %.2f ms a frame (before the pages %.2f, after %.2f)\n", plainMean,
                plainMeans.front(), plainMeans.back());
    std::printf("%-13s %7s %9s %8s %20s %9s %22s %10s\n", "page", "frames", "mean ms", "ratio",
                "slowest ms (at s)", "ratio", "busiest 0.5 s ms (s)", "ratio");
    for (const PageRun& run : pageRuns) {
        const Figures& f = run.figures;
        std::printf("%-13s %7d %9.2f %7.1fx %11.2f (%6.2f) %8.1fx %9.2f (%5.2f-%5.2f) %9.1fx\n",
                    run.name.c_str(), f.frames, f.mean, f.mean / plainMean, f.slowest, f.slowestAt,
                    f.slowest / plainMean, f.busiest, f.busiestFrom, f.busiestTo, f.busiest / plainMean);
    }
    std::printf("\nslowest frames, ms at s on the page\n");
    for (const PageRun& run : pageRuns) {
        std::printf("%-13s", run.name.c_str());
        for (const Frame& frame : run.figures.slowestFrames)
            std::printf(" %6.2f@%-6.2f", frame.ms, frame.at);
        std::printf("\n");
    }
    return 0;
}
