#include "CorvellePlatform/BackgroundWork.h"
#include "Support/BusyPool.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvelle {
namespace {

// Qt's raster engine hands the parts of a large fill to a pool of threads and waits for them.
// Background work that keeps every thread of its own pool busy must not hold up a frame.
TEST(BackgroundWork, WorkKeepingEveryThreadBusyNeverHoldsUpPainting) {
    testing::BusyPool busy(BackgroundWork::pool());
    ASSERT_TRUE(busy.busy());
    QImage frame(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 40, 60, 128));
        painter.drawEllipse(QRectF(10.5, 10.5, 1500, 1100));
    }
    EXPECT_TRUE(busy.release()) << "painted while the work was still running";
    EXPECT_NE(frame.pixel(800, 600), qRgb(255, 255, 255)) << "the ellipse was filled";
}

// Work that never returns (a read of a named pipe nobody writes), on every pool, does not keep
// the program from ending when its application quits.
TEST(BackgroundWork, WorkThatNeverEndsDoesNotKeepTheProgramFromEnding) {
    testing::TempDir folder;
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    testing::ChildProcess program(testing::buildDir() / "fixtures" / "StuckWorkFixture", {pipe.string()});
    EXPECT_EQ(program.readLine(), "stuck\n");
    EXPECT_EQ(program.exitStatus(), 0) << program.errorOutput();
}

} // namespace
} // namespace corvelle
