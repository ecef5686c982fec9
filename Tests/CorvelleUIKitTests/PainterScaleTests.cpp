#include "CorvelleUIKit/PainterScale.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

// The scale follows both the device's pixel ratio and the painter's own transform; the device
// ratio follows the device alone.
TEST(PainterScale, FollowsTheDeviceRatioAndThePaintersTransform) {
    const struct {
        const char* name;
        double ratio;
        double scale;
        double expected;
    } cases[] = {
        {"plain image", 1, 1, 1}, {"dense image", 2, 1, 2}, {"scaled painter", 1, 1.5, 1.5},
        {"both", 2, 1.5, 3},      {"flattened", 2, 0, 0},
    };
    for (const auto& c : cases) {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        QPainter painter(&image);
        painter.scale(c.scale, c.scale);
        EXPECT_DOUBLE_EQ(painterScale(painter), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(deviceRatio(painter), c.ratio) << c.name;
    }
}

// A widget rendered into a picture paints through a painter that names the widget, at the widget's
// ratio, as its device: the scale follows the picture it lands on; the device ratio follows the
// picture too, but leaves out the painter the widget is rendered through.
TEST(PainterScale, AWidgetRenderedIntoAPictureFollowsThePicture) {
    testing::ensureGuiApp();
    struct Probe : QWidget {
        double scale = -1, ratio = -1;
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            scale = painterScale(painter);
            ratio = deviceRatio(painter);
        }
    };
    const struct {
        const char* name;
        double ratio;
        double through;
        double expected;
    } cases[] = {
        {"dense picture", 2, 1, 2},
        {"fractional picture", 1.5, 1, 1.5},
        {"through a scaled painter", 1, 2, 2},
    };
    for (const auto& c : cases) {
        Probe widget;
        widget.resize(10, 10);
        ASSERT_EQ(widget.devicePixelRatioF(), 1);
        QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        QPainter painter(&image);
        painter.scale(c.through, c.through);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_DOUBLE_EQ(widget.scale, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(widget.ratio, c.ratio) << c.name;
    }
}

} // namespace
} // namespace corvelle
