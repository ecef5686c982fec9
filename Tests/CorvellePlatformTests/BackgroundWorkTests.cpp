#include "CorvellePlatform/BackgroundWork.h"
#include "Support/EventLoop.h"

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// Qt's raster engine hands the parts of a large fill to a pool of threads and waits for them.
// Background work that keeps every thread of its own pool busy must not hold up a frame.
TEST(BackgroundWork, WorkKeepingEveryThreadBusyNeverHoldsUpPainting) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> running = 0;
    const int threads = BackgroundWork::pool().maxThreadCount();
    for (int i = 0; i < threads; ++i)
        BackgroundWork::start([&] {
            ++running;
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
            --running;
        });
    ASSERT_TRUE(testing::waitUntil([&] { return running == threads; }));
    // Only a bound for the failure: a frame that waited for the work would wait for ever.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return released; });
        released = true;
        changed.notify_all();
    });

    QImage frame(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 40, 60, 128));
        painter.drawEllipse(QRectF(10.5, 10.5, 1500, 1100));
    }
    bool paintedWhileBusy = false;
    {
        std::lock_guard lock(mutex);
        paintedWhileBusy = !released;
        released = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_TRUE(paintedWhileBusy);
    EXPECT_NE(frame.pixel(800, 600), qRgb(255, 255, 255)) << "the ellipse was filled";
    EXPECT_TRUE(BackgroundWork::pool().waitForDone());
}

} // namespace
} // namespace corvelle
