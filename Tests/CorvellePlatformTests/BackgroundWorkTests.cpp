#include "CorvellePlatform/BackgroundWork.h"
#include "Support/BusyPool.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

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

} // namespace
} // namespace corvelle
