#include "CorvelleUIKit/PainterScale.h"

#include <QImage>
#include <QPainter>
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

} // namespace
} // namespace corvelle
