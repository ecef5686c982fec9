#include "CorvelleUIKit/LayerCache.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Antialiased shapes and text with edges on fractions of a pixel: a picture resampled on its way
// to the frame would change them.
void drawSample(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 120, 220, 200));
    painter.setPen(QPen(QColor(200, 40, 40), 1.3));
    painter.drawEllipse(QRectF(10.3, 8.7, 41.2, 23.9));
    QPainterPath path;
    path.moveTo(15.25, 40.1);
    path.cubicTo(30, 20, 50, 60, 62.6, 35.35);
    painter.strokePath(path, QPen(QColor(20, 160, 60), 2.2));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(14.5, 55.3), QStringLiteral("Layer"));
}

const QRectF sampleBounds(8, 6, 60, 54);

// The sample with a spot at `x`: moved, it changes a region of the picture.
std::function<void(QPainter&)> withSpotAt(double x) {
    return [x](QPainter& p) {
        drawSample(p);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(240, 180, 20, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(x, 30.4, 9.3, 9.3));
    };
}

QImage canvas(double ratio) {
    QImage image(QSize(220, 180), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A picture is drawn again exactly when its key, its scale or its bounds change.
TEST(LayerCache, DrawsAnewOnlyWhenKeyScaleOrBoundsChange) {
    const struct {
        const char* name;
        quint64 key;
        double scale;
        QRectF bounds;
        bool drawn;
    } steps[] = {
        {"first", 1, 2, QRectF(0, 0, 40, 30), true},
        {"same again", 1, 2, QRectF(0, 0, 40, 30), false},
        {"new key", 2, 2, QRectF(0, 0, 40, 30), true},
        {"new scale", 2, 1.5, QRectF(0, 0, 40, 30), true},
        {"moved", 2, 1.5, QRectF(4, 0, 40, 30), true},
        {"resized", 2, 1.5, QRectF(4, 0, 40, 31), true},
        {"same again", 2, 1.5, QRectF(4, 0, 40, 31), false},
    };
    LayerCache cache;
    int draws = 0;
    for (const auto& step : steps) {
        const int before = draws;
        const QImage& picture = cache.picture(step.key, step.scale, step.bounds, [&](QPainter& p) {
            ++draws;
            p.fillRect(step.bounds, Qt::red);
        });
        EXPECT_EQ(draws - before, step.drawn ? 1 : 0) << step.name;
        EXPECT_EQ(picture.size(), (step.bounds.size() * step.scale).toSize()) << step.name;
        EXPECT_EQ(picture.devicePixelRatio(), step.scale) << step.name;
        EXPECT_EQ(picture.pixel(0, 0), QColor(Qt::red).rgba()) << step.name;
    }
    EXPECT_EQ(cache.drawCount(), quint64(draws));

    cache.clear();
    cache.picture(2, 1.5, QRectF(4, 0, 40, 31), [&](QPainter&) { ++draws; });
    EXPECT_EQ(cache.drawCount(), quint64(draws)) << "a cleared cache draws again";
}

// Drawn anew at the same size, the picture reuses its memory and is cleared first; a copy someone
// still holds keeps what it showed.
TEST(LayerCache, ReusesItsMemoryAndLeavesHeldCopiesAlone) {
    LayerCache cache;
    const QRectF bounds(0, 0, 50, 40);
    const uchar* memory =
        cache.picture(1, 2, bounds, [&](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::blue); })
            .constBits();
    const QImage& second =
        cache.picture(2, 2, bounds, [&](QPainter& p) { p.fillRect(QRectF(20, 20, 5, 5), Qt::red); });
    EXPECT_EQ(second.constBits(), memory);
    EXPECT_EQ(qAlpha(second.pixel(2, 2)), 0) << "the earlier picture is cleared";
    EXPECT_EQ(second.pixel(42, 42), QColor(Qt::red).rgba());

    const QImage& smaller = cache.picture(3, 2, QRectF(0, 0, 20, 30),
                                          [&](QPainter& p) { p.fillRect(QRectF(0, 0, 20, 30), Qt::red); });
    EXPECT_EQ(smaller.constBits(), memory) << "a smaller picture fits in the memory kept";
    cache.picture(2, 2, bounds, [&](QPainter& p) { p.fillRect(QRectF(20, 20, 5, 5), Qt::red); });
    EXPECT_EQ(cache.image().constBits(), memory);
    EXPECT_EQ(qAlpha(cache.image().pixel(2, 2)), 0) << "what the smaller one drew is cleared";

    const QImage held = cache.image();
    cache.picture(4, 2, bounds, [&](QPainter& p) { p.fillRect(bounds, Qt::green); });
    EXPECT_EQ(held.pixel(42, 42), QColor(Qt::red).rgba());
    EXPECT_NE(cache.image().constBits(), held.constBits());
    EXPECT_EQ(cache.image().pixel(2, 2), QColor(Qt::green).rgba());
}

// Memory made ahead holds the pictures that fit in it: none of them is drawn into fresh memory.
TEST(LayerCache, DrawsIntoTheMemoryReservedAhead) {
    LayerCache cache;
    cache.reserve(QSize(120, 90));
    const uchar* memory = cache.picture(1, 2, QRectF(0, 0, 10, 10), [](QPainter&) {}).constBits();
    EXPECT_EQ(cache.picture(2, 2, QRectF(0, 0, 60, 45), [](QPainter&) {}).constBits(), memory);
    EXPECT_NE(cache.picture(3, 2, QRectF(0, 0, 61, 45), [](QPainter&) {}).constBits(), memory)
        << "a larger picture needs more";
}

// A picture drawn anew inside a region is, pixel for pixel, the picture drawn whole of what it now
// shows where what changed lies inside that region, and it stays in its memory. A region left
// uncleared would keep the old shape under the new; one drawn outside would touch the rest.
TEST(LayerCache, RepaintsOnlyInsideTheRegionInItsOwnMemory) {
    testing::ensureGuiApp();
    LayerCache cache;
    const uchar* memory = cache.picture(1, 2, sampleBounds, withSpotAt(12.2)).constBits();
    const quint64 drawn = cache.drawCount();
    // The spot moves from 12.2 to 40.7: the region holds both places.
    const QImage& repainted = cache.repaint(2, QRegion(10, 28, 42, 14), withSpotAt(40.7));
    EXPECT_EQ(repainted.constBits(), memory);
    EXPECT_EQ(cache.key(), 2u);
    EXPECT_EQ(cache.drawCount(), drawn + 1);
    LayerCache whole;
    EXPECT_EQ(repainted, whole.picture(2, 2, sampleBounds, withSpotAt(40.7)));
}

// A repaint over a picture starts each pixel of the region from that picture instead of clear:
// pixel for pixel what clearing the region and blending the picture there first gives, the rest of
// the kept picture untouched, in its own memory. The picture under may reach past the region and
// past the kept picture's edges, or not cover the region; where it does not reach, the region is
// clear. Pixels left from before, the picture copied off by a pixel or onto the rest would differ.
// Where the picture or the region's edges miss whole pixels, nothing is drawn and none is answered.
TEST(LayerCache, ARepaintOverAPictureIsTheRepaintThatBlendsItFirst) {
    testing::ensureGuiApp();
    // Translucent, with clear and opaque parts: a blend and a copy differ on anything but clear.
    auto underOf = [](QSizeF size, double scale) {
        QImage under((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        under.setDevicePixelRatio(scale);
        under.fill(Qt::transparent);
        QPainter p(&under);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(QPointF(1, 1), size - QSizeF(2, 2)), QColor(250, 250, 252, 230));
        p.setBrush(QColor(20, 90, 40));
        p.drawRoundedRect(QRectF(QPointF(4.3, 3.1), size / 2), 5, 5);
        return under;
    };
    const struct {
        const char* name;
        double scale;
        QRegion region;
        QSizeF under;
        QPointF at;
        bool drawn;
    } cases[] = {
        {"one rectangle inside the picture", 2, QRegion(10, 28, 42, 14), {50, 30}, {9, 20}, true},
        {"two rectangles", 2, QRegion(10, 28, 20, 14) + QRegion(34, 12, 18, 30), {50, 40}, {9, 8}, true},
        {"the picture past the edges",
         2,
         QRegion(10, 28, 42, 14) + QRegion(8, 6, 8, 54),
         {40, 70},
         {4, 2.5},
         true},
        {"the picture short of the region", 2, QRegion(10, 10, 50, 40), {20, 12}, {30.5, 33}, true},
        {"whole pixels at a fractional density", 1.25, QRegion(16, 14, 32, 24), {40, 32}, {12, 10.8}, true},
        {"the picture off whole pixels", 2, QRegion(10, 28, 42, 14), {50, 30}, {9.25, 20}, false},
        {"the region off whole pixels", 1.25, QRegion(10, 28, 42, 14), {50, 30}, {12, 10.8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage under = underOf(c.under, c.scale);
        LayerCache over, blended;
        const uchar* memory = over.picture(1, c.scale, sampleBounds, withSpotAt(12.2)).constBits();
        (void)blended.picture(1, c.scale, sampleBounds, withSpotAt(12.2));
        const quint64 drawn = over.drawCount();
        const QImage* repainted = over.repaintOver(2, c.region, under, c.at, withSpotAt(40.7));
        if (!c.drawn) {
            EXPECT_EQ(repainted, nullptr);
            EXPECT_EQ(over.key(), 1u);
            EXPECT_EQ(over.drawCount(), drawn);
            EXPECT_EQ(over.image(), blended.image());
            continue;
        }
        ASSERT_NE(repainted, nullptr);
        EXPECT_EQ(repainted->constBits(), memory);
        EXPECT_EQ(over.key(), 2u);
        EXPECT_EQ(over.drawCount(), drawn + 1);
        const QImage& expected = blended.repaint(2, c.region, [&](QPainter& p) {
            p.drawImage(c.at, under);
            withSpotAt(40.7)(p);
        });
        EXPECT_EQ(*repainted, expected);
    }
}

// A picture made ahead for a painter's transform to the device is the one a frame through such a
// painter finds kept: it draws nothing anew and lands the frame's pixels one to one.
TEST(LayerCache, APictureMadeForAPaintersTransformIsTheOneItsFramesBlend) {
    testing::ensureGuiApp();
    const struct {
        const char* name;
        double ratio;
        QPointF offset;
    } cases[] = {
        {"whole points", 2, {70, 41}},
        {"half points at twice the density", 2, {30.5, 20.5}},
        {"whole pixels at a fractional density", 1.25, {20, 12}},
    };
    for (const auto& c : cases) {
        LayerCache cache;
        const QTransform device =
            QTransform::fromScale(c.ratio, c.ratio).translate(c.offset.x(), c.offset.y());
        cache.picture(device, 7, sampleBounds, drawSample,
                      QPainter::Antialiasing | QPainter::TextAntialiasing);
        QImage straight = canvas(c.ratio), cached = canvas(c.ratio);
        {
            QPainter p(&straight);
            p.translate(c.offset);
            drawSample(p);
        }
        {
            QPainter p(&cached);
            p.translate(c.offset);
            p.setRenderHint(QPainter::Antialiasing);
            cache.paint(p, 7, sampleBounds, drawSample);
        }
        EXPECT_EQ(cache.drawCount(), 1u) << c.name;
        EXPECT_EQ(cached, straight) << c.name;
    }
}

// Through a painter that only moves, the kept picture lands on the device's pixels one to one: the
// frame gets exactly the pixels drawing straight gives, at whole and fractional offsets alike, and
// moving by whole device pixels draws nothing anew.
TEST(LayerCache, LandsPixelForPixelWhereThePainterOnlyMoves) {
    const struct {
        const char* name;
        double ratio;
        QPointF offset;
        bool drawn;
    } cases[] = {
        {"at the origin", 2, {0, 0}, true},
        {"half points at twice the density", 2, {30.5, 20.5}, false},
        {"whole points", 2, {70, 41}, false},
        {"a fraction of a pixel", 2, {12.3, 7.8}, true},
        {"a fractional density", 1.25, {16.8, 9.6}, true},
        {"whole pixels at that density", 1.25, {20, 12}, false},
    };
    testing::ensureGuiApp();
    LayerCache cache;
    for (const auto& c : cases) {
        QImage straight = canvas(c.ratio), cached = canvas(c.ratio);
        {
            QPainter p(&straight);
            p.translate(c.offset);
            drawSample(p);
        }
        const quint64 draws = cache.drawCount();
        {
            QPainter p(&cached);
            p.translate(c.offset);
            p.setRenderHint(QPainter::Antialiasing);
            cache.paint(p, 7, sampleBounds, drawSample);
        }
        EXPECT_EQ(cache.drawCount() - draws, c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(cached, straight) << c.name;
    }
}

} // namespace
} // namespace corvelle
