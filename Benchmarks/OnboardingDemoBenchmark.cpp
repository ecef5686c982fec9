// The onboarding window repaints every display frame while something on it moves, so every frame a
// user sees must fit in a 60 Hz frame, the first frame of each page included.
//
// Frames are turned as a window turns them: the page's clock steps 1/60 s (what the stories do at
// that instant), the animation driver advances the window's frames, and the event loop runs what
// they and anything else queued (the window's paint at two device pixels a point included). A
// frame's figure is the time of that whole turn.
//
// Openings: each sample is a fresh process of this program (see main) that opens the onboarding
// window at its welcome page and walks it as a user does: it stays on each page a while, the
// story running (and the next page being made), then presses Continue. It reports every frame of
// every page on its standard output, `<page> <seconds on the page> <ms> <processor ms>`; a page's
// opening is its first frame (the turn that shows it) and the frames of its way in.
//
// Stories: each demonstration page is played from its opening to the end of its story (the agents
// story twice round), several times in this process; a frame's figure is its median over the
// plays, so a frame slowed by another process on the shared machine does not pass for the page's
// own.
//
// The anchor, measured in the same run, is the same window painting a page of plain text whole.
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentStory.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/OnboardingScriptedAgentControl.h"
#include "CorvelleAppUI/Onboarding/OnboardingView.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvelleAppUI/Support/FontsAhead.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleUIKit/Environment.h"
#include "OneProcessor.h"
#include "ProcessTime.h"
#include "QtBenchmark.h"

#include <QAnimationDriver>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace corvelle;

constexpr auto frameStep = std::chrono::microseconds(16667);
constexpr int plays = 5;
constexpr int walks = 5;
constexpr int halfSecond = 30; // frames
// Frames of the plain text page timed per play.
constexpr int plainFrames = 120;
// How long the walk stays on a page, and the part of that which is the page's way in.
constexpr double readingSeconds = 3;
constexpr double openingSeconds = 0.6;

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

// A window of `size` on the manual clock, in light appearance, whose frames the benchmark turns.
class Window {
public:
    explicit Window(QSize size) {
        driver_.install();
        platform_.install();
        EnvironmentScope::on(&window_).setClock(&platform_.clock());
        EnvironmentScope::on(&window_).setAppearance(Appearance::light);
        layout_ = new QVBoxLayout(&window_);
        layout_->setContentsMargins(0, 0, 0, 0);
        window_.resize(size);
    }
    Window(QWidget* content, QSize size) : Window(size) { setContent(content); }
    ~Window() {
        window_.hide();
        QCoreApplication::sendPostedEvents();
        driver_.uninstall();
        Platform::reset();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setContent(QWidget* content) {
        layout_->addWidget(content);
        QCoreApplication::sendPostedEvents();
    }

    // The window comes on screen: the platform maps and exposes it and it paints itself whole.
    void open() {
        opened_ = platform_.clock().now();
        window_.show();
        QCoreApplication::processEvents();
    }
    // One frame later on the page's clock.
    void frame() {
        platform_.clock().advance(frameStep);
        driver_.step(frameStep);
        QCoreApplication::processEvents();
    }
    // Seconds since `since` (the window's opening by default).
    double seconds(std::optional<Clock::TimePoint> since = std::nullopt) {
        return std::chrono::duration<double>(platform_.clock().now() - since.value_or(opened_)).count();
    }
    Clock::TimePoint now() { return platform_.clock().now(); }
    double pixelRatio() const { return window_.devicePixelRatioF(); }

private:
    SteppedAnimationDriver driver_;
    ScriptedPlatform platform_;
    QWidget window_;
    QVBoxLayout* layout_;
    Clock::TimePoint opened_;
};

template <typename F> double milliseconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The time a step takes and the processor time of this process's threads meanwhile, in ms.
struct Cost {
    double ms = 0;
    double work = 0;
};
template <typename F> Cost costOf(F&& f) {
    const double processor = processSeconds();
    const double ms = milliseconds(std::forward<F>(f));
    return {ms, (processSeconds() - processor) * 1e3};
}

struct Frame {
    double at = 0;   // seconds on the page
    double ms = 0;   // the turn's time
    double work = 0; // the processor time of the process's threads meanwhile
};

// What a page's frames cost, from the frames' medians over the plays.
struct Figures {
    int frames = 0;
    double first = 0;
    double mean = 0;
    double slowest = 0;
    double slowestAt = 0;
    double busiest = 0; // the mean of the busiest 30 frames in a row
    double busiestFrom = 0;
    double busiestTo = 0;
    std::vector<Frame> slowestFrames; // the few slowest, slowest first
    std::vector<Frame> medians;       // every frame's
    // The slowest frame between two instants on the page.
    Frame slowestBetween(double from, double to) const {
        Frame slowest;
        for (const Frame& frame : medians)
            if (frame.at >= from && frame.at <= to && frame.ms > slowest.ms)
                slowest = frame;
        return slowest;
    }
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
    figures.first = count ? median.front().ms : 0;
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
    figures.medians = median;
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
    state.counters["first_ms"] = figures.first;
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
                            Window window(page, QSize(860, 502));
                            auto storyEnded = ending();
                            std::vector<Frame> frames;
                            const Cost opened = costOf([&] { window.open(); });
                            frames.push_back({0, opened.ms, opened.work});
                            // (Bounded, so that a story that never ends cannot hold the run.)
                            while (!storyEnded(*page) && window.seconds() < 120) {
                                const Cost frame = costOf([&] { window.frame(); });
                                frames.push_back({window.seconds(), frame.ms, frame.work});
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

// A looping story has ended once it has come round to its first phase after its last, `loops`
// times.
template <typename Phase> auto loopEnded(Phase last, Phase first, int loops = 1) {
    return [last, first, loops] {
        return [last, first, loops, ended = 0, inLast = false](auto& page) mutable {
            const Phase phase = page.timeline().phase();
            if (phase == last)
                inLast = true;
            else if (inLast && phase == first)
                inLast = false, ++ended;
            return ended >= loops;
        };
    };
}

void liveDemo(benchmark::State& state) {
    playPage<OnboardingLiveDemoStep>(state, "live demo",
                                     loopEnded(OnboardingDemoPhase::replied, OnboardingDemoPhase::idle));
}

void agents(benchmark::State& state) {
    // Twice round: the second loop makes again what the first made ahead.
    playPage<OnboardingAgentsStep>(state, "agents",
                                   loopEnded(OnboardingAgentPhase::replied, OnboardingAgentPhase::idle, 2));
}

// Anchor: the same window painting the plain text page, frame after frame.
void plainText(benchmark::State& state) {
    plainMeans.push_back(timePlays(state, [] {
                             auto* page = new PlainTextPage;
                             Window window(page, QSize(860, 502));
                             window.open();
                             std::vector<Frame> frames;
                             for (int k = 0; k < plainFrames; ++k) {
                                 const Cost frame = costOf([&] {
                                     page->update();
                                     window.frame();
                                 });
                                 frames.push_back({window.seconds(), frame.ms, frame.work});
                             }
                             return frames;
                         }).mean);
}

constexpr std::array stepNames{"welcome",    "beforeAfter", "liveDemo",      "agents",
                               "permission", "signIn",      "connectAgents", "finish"};

// One walk through the onboarding window in this fresh process: every frame of every page, on
// standard output, as `<page> <seconds on the page> <ms>`.
int walk() {
    // The process starts as the application does: the fonts are prepared at launch, then the
    // event loop turns while the desktop answers and the services start, before the first window
    // is chosen; taken here as one display frame, less than the application's start takes.
    prepareFontsAhead();
    std::optional<Window> window(std::in_place, OnboardingView::minimumSize);
    {
        QEventLoop launch;
        QTimer::singleShot(frameStep.count() / 1000, &launch, &QEventLoop::quit);
        launch.exec();
    }
    // The window opens as the application opens it: its content made, then shown.
    OnboardingView* view = nullptr;
    const Cost made = costOf([&] {
        view = new OnboardingView({&AccountModel::shared(), {}, {}, OnboardingScriptedAgentControl::sample()},
                                  [] {});
        window->setContent(view);
    });
    for (std::size_t page = 0; page < stepNames.size(); ++page) {
        const Clock::TimePoint opened = window->now();
        const Cost first = costOf([&] {
            if (page == 0)
                window->open();
            else
                view->flow().advance(); // Continue
            QCoreApplication::processEvents();
        });
        std::printf("%s 0 %.4f %.4f\n", stepNames[page], page == 0 ? made.ms + first.ms : first.ms,
                    page == 0 ? made.work + first.work : first.work);
        while (window->seconds(opened) < readingSeconds) {
            const Cost frame = costOf([&] { window->frame(); });
            std::printf("%s %.4f %.4f %.4f\n", stepNames[page], window->seconds(opened), frame.ms,
                        frame.work);
        }
    }
    std::fflush(stdout);
    return 0;
}

// The frames of one walk in a fresh process of this program, by page.
std::map<std::string, std::vector<Frame>> walkInFreshProcess(const char* self) {
    std::map<std::string, std::vector<Frame>> pages;
    int out[2];
    if (::pipe(out) != 0)
        return pages;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char walkFlag[] = "--walk";
    std::string program = self;
    char* argv[] = {program.data(), walkFlag, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return pages;
    }
    FILE* lines = fdopen(out[0], "r");
    char name[64];
    double at = 0, ms = 0, work = 0;
    while (std::fscanf(lines, "%63s %lf %lf %lf", name, &at, &ms, &work) == 4)
        pages[name].push_back({at, ms, work});
    std::fclose(lines);
    ::waitpid(child, nullptr, 0);
    return pages;
}

// Each page's opening in fresh processes: its first frame, the slowest frame of its way in and
// the slowest while it is read (in time, and the processor time of that frame), a value per walk.
struct Opening {
    std::vector<double> first, way, read, firstWork, wayWork, readWork;
};
std::map<std::string, Opening> openings;
std::vector<int> walked; // frames of each walk

void pageOpenings(benchmark::State& state) {
    PinnedProcessors two(2);
    static std::string self = QCoreApplication::applicationFilePath().toStdString();
    for (auto _ : state) {
        double total = 0;
        for (int k = 0; k < walks; ++k) {
            int frames = 0;
            for (const auto& [page, pageFrames] : walkInFreshProcess(self.c_str())) {
                Opening& opening = openings[page];
                Frame way, read;
                for (const Frame& frame : pageFrames) {
                    total += frame.ms;
                    ++frames;
                    Frame& slowest = frame.at <= openingSeconds ? way : read;
                    if (frame.ms > slowest.ms)
                        slowest = frame;
                }
                opening.first.push_back(pageFrames.front().ms);
                opening.firstWork.push_back(pageFrames.front().work);
                opening.way.push_back(way.ms);
                opening.wayWork.push_back(way.work);
                opening.read.push_back(read.ms);
                opening.readWork.push_back(read.work);
            }
            walked.push_back(frames);
        }
        state.SetIterationTime(total / 1e3 / walks);
    }
}

// The anchor first, and again last: the two show how far the machine's load moved meanwhile.
BENCHMARK(plainText)->Name("plainText")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pageOpenings)->Name("pageOpenings")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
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

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Two device pixels a point, as on the displays the budget is set for.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--walk") == 0)
        return walk();
    benchmark::Initialize(&argc, argv);
    const std::string loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nload average before %s, after %s; device pixel ratio %.0f; frames of 1/60 s on two "
                "processors\n",
                loadBefore.c_str(), loadAverage().c_str(), pixelRatio);
    if (plainMeans.empty())
        return 0;
    double plainMean = 0;
    for (double mean : plainMeans)
        plainMean += mean / double(plainMeans.size());
    std::printf("plain text page (anchor): %.2f ms a frame (before the pages %.2f, after %.2f)\n", plainMean,
                plainMeans.front(), plainMeans.back());
    if (!openings.empty()) {
        std::printf(
            "\npage openings: %d fresh processes, each opening the window at its first page and pressing "
            "Continue after %.0f s on each page; a page's first frame (the turn that shows it), the slowest "
            "frame of its way in (its first %.1f s) and the slowest while it is read (the next page is made "
            "then); median (largest) ms and the median's ratio to the anchor\n",
            walks, readingSeconds, openingSeconds);
        std::printf("%-14s %27s %27s %27s\n", "page", "first frame", "slowest of way in",
                    "slowest while read");
        for (const char* name : stepNames) {
            const Opening& o = openings[name];
            auto cell = [&](const std::vector<double>& values) {
                std::printf("  %7.2f (%7.2f) %6.1fx    ", median(values), largest(values),
                            median(values) / plainMean);
            };
            std::printf("%-14s", name);
            cell(o.first);
            cell(o.way);
            cell(o.read);
            std::printf("\n");
        }
        std::printf("the same frames' processor time (all threads), median ms: first, way in, while read\n");
        for (const char* name : stepNames) {
            const Opening& o = openings[name];
            std::printf("%-14s %8.2f %8.2f %8.2f\n", name, median(o.firstWork), median(o.wayWork),
                        median(o.readWork));
        }
    }
    std::printf("\nstories from each page's opening, each frame the median of %d plays in this process\n",
                plays);
    std::printf("%-13s %7s %9s %8s %9s %20s %9s %22s %10s\n", "page", "frames", "first ms", "mean ms",
                "ratio", "slowest ms (at s)", "ratio", "busiest 0.5 s ms (s)", "ratio");
    for (const PageRun& run : pageRuns) {
        const Figures& f = run.figures;
        std::printf("%-13s %7d %9.2f %8.2f %8.1fx %11.2f (%6.2f) %8.1fx %9.2f (%5.2f-%5.2f) %9.1fx\n",
                    run.name.c_str(), f.frames, f.first, f.mean, f.mean / plainMean, f.slowest, f.slowestAt,
                    f.slowest / plainMean, f.busiest, f.busiestFrom, f.busiestTo, f.busiest / plainMean);
    }
    std::printf("\nslowest frames, ms at s on the page\n");
    for (const PageRun& run : pageRuns) {
        std::printf("%-13s", run.name.c_str());
        for (const Frame& frame : run.figures.slowestFrames)
            std::printf(" %6.2f@%-6.2f", frame.ms, frame.at);
        std::printf("\n");
    }
    for (const PageRun& run : pageRuns) {
        if (run.name != "agents")
            continue;
        // The moments the agents story makes ahead for: the send (the panes the hold dims), the
        // hold (the pieces the polish swaps), and the send of its second loop.
        std::printf("\nagents, the slowest frame around each moment made ahead for: ms (at s), ratio\n");
        for (const auto& [from, to] : {std::pair{7.7, 8.1}, {9.2, 9.6}, {27.9, 28.3}}) {
            const Frame slowest = run.figures.slowestBetween(from, to);
            std::printf("  %5.2f-%5.2f s: %6.2f (%5.2f) %5.1fx\n", from, to, slowest.ms, slowest.at,
                        slowest.ms / plainMean);
        }
    }
    return 0;
}
