#pragma once

// What the benchmarks over Qt's event loop share.

#include <QAnimationDriver>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <chrono>

namespace corvelle {

// Keeps the event loop turning until the condition holds (bounded so a broken build ends). It
// spins rather than waits, so what is measured is not a wake-up.
template <typename Condition> bool spinUntil(Condition condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(10000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Advances every running animation of the process on demand, a frame at a time, instead of by a
// timer.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    void step(std::chrono::microseconds by) {
        elapsed_ += by;
        advance();
    }
    qint64 elapsed() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count();
    }

private:
    std::chrono::microseconds elapsed_{0};
};

} // namespace corvelle

// The main function of a benchmark that runs in an off-screen Qt application.
#define CORVELLE_QT_BENCHMARK_MAIN()                                                                         \
    int main(int argc, char** argv) {                                                                        \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                             \
        QApplication app(argc, argv);                                                                        \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
