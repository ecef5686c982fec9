#include "CorvelleUIKit/Drawing.h"
#include "Support/BusyPool.h"
#include "Support/ImageDifference.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace corvelle {
namespace {

// The three box passes per axis written plainly: a box's sum over pixels past the edges counts
// them as transparent, and its mean is rounded.
QImage boxBlurredPlainly(QImage image, double deviation) {
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = image.width(), h = image.height();
    auto box = [&](bool across, int radius) {
        const QImage before = image.copy();
        const int span = 2 * radius + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    int sum = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        const int sx = across ? x + d : x, sy = across ? y : y + d;
                        if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                            sum += before.constScanLine(sy)[sx * channels + c];
                    }
                    image.scanLine(y)[x * channels + c] = quint8((sum + span / 2) / span);
                }
    };
    for (const int radius : Drawing::blurBoxRadii(deviation)) {
        if (radius <= 0)
            continue;
        box(true, radius);
        box(false, radius);
    }
    return image;
}

// A picture of random pixels, premultiplied: no colour above its alpha.
QImage noise(QSize size, QImage::Format format, quint32& seed) {
    QImage image(size, format);
    const int channels = format == QImage::Format_Alpha8 ? 1 : 4;
    for (int y = 0; y < image.height(); ++y) {
        quint8* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525 + 1013904223;
            const int alpha = int(seed >> 24);
            for (int k = 0; k < channels; ++k)
                line[x * channels + k] =
                    quint8(k == channels - 1 ? alpha : int((seed >> (8 * k)) & 0xff) * alpha / 255);
        }
    }
    return image;
}

// The largest difference of one stored byte (a premultiplied channel or alpha) between two
// pictures of one size and format.
int largestByteDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (qsizetype i = 0; i < a.bytesPerLine(); ++i)
            largest = std::max(largest, std::abs(a.constScanLine(y)[i] - b.constScanLine(y)[i]));
    return largest;
}

// A translucent inside border drawn opaque through strips of its edges and faded looks as the
// border stroked straight in that colour (no pixel where two strips meet blended twice), and
// never waits for the raster engine's thread pool.
TEST(Drawing, AFadedInsideBorderLooksAsStrokedStraightWithoutThePool) {
    testing::ensureGuiApp();
    const QColor rule = QColor::fromRgbF(0.1f, 0.12f, 0.3f, 0.14f);
    for (const QRectF rect : {QRectF(10.3, 12.6, 300, 180), QRectF(20, 20, 120.5, 64.25)}) {
        const QPainterPath shape = Drawing::roundedRect(rect, 16);
        auto canvas = [] {
            QImage image(QSize(340, 220) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(243, 238, 228));
            return image;
        };
        QImage straight = canvas(), faded = canvas();
        {
            QPainter painter(&straight);
            painter.setRenderHint(QPainter::Antialiasing);
            Drawing::strokeInside(painter, shape, rule, 1);
        }
        {
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            QPainter painter(&faded);
            painter.setRenderHint(QPainter::Antialiasing);
            Drawing::strokeInsideFaded(painter, shape, rule, 1, 16);
            painter.end();
            EXPECT_TRUE(busy.release()) << "the border waited for the busy pool";
        }
        const int largest = testing::largestChannelDifference(straight, faded);
        EXPECT_LE(largest, 3) << rect.x() << ", " << rect.y();
        EXPECT_NE(faded, canvas());
    }
}

// Paints through a callback, so the same drawing goes through a widget's own painter.
class PaintedWidget : public QWidget {
public:
    explicit PaintedWidget(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// A widget rendered into a denser picture than its own (a snapshot, an effect's picture) names
// itself as the painter's device at its own ratio: its shadows still land on the picture's pixels
// as the same shadows drawn into the picture straight.
TEST(Drawing, AShadowRenderedThroughAWidgetLandsAtThePicturesDensity) {
    testing::ensureGuiApp();
    const QColor shade(10, 20, 40, 110);
    const struct {
        const char* name;
        std::function<void(QPainter&)> paint;
    } cases[] = {
        {"small shadow",
         [&](QPainter& p) {
             Drawing::drawShadow(p, Drawing::roundedRect({12.5, 10, 50, 20}, 6), shade, 4, {0, 2});
         }},
        {"stretched shadow",
         [&](QPainter& p) {
             Drawing::drawStretchedShadow(p, {14, 8, 44, 110}, 8, shade, 5, {0, 1});
         }},
        {"glow",
         [&](QPainter& p) {
             Drawing::drawBlurred(p, Drawing::capsule({20, 30, 30, 12}), shade, 3);
         }},
    };
    for (const double ratio : {2.0, 1.5}) {
        for (const auto& c : cases) {
            auto canvas = [&] {
                QImage image((QSizeF(80, 130) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                return image;
            };
            QImage straight = canvas(), rendered = canvas();
            {
                QPainter painter(&straight);
                painter.setRenderHint(QPainter::Antialiasing);
                c.paint(painter);
            }
            PaintedWidget widget(c.paint);
            widget.resize(80, 130);
            ASSERT_NE(widget.devicePixelRatioF(), ratio);
            widget.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_NE(straight, canvas()) << c.name;
            EXPECT_LE(testing::largestChannelDifference(straight, rendered), 1) << c.name << " at " << ratio;
        }
    }
}

TEST(Drawing, BlurIsThreeRoundedBoxPassesUpToTheEdges) {
    // Wide and narrow pictures, some smaller than the box, in both formats the blur takes.
    struct Case {
        QSize size;
        QImage::Format format;
        double deviation;
    };
    const Case cases[] = {
        {{37, 23}, QImage::Format_ARGB32_Premultiplied, 2},
        {{37, 23}, QImage::Format_ARGB32_Premultiplied, 7.5},
        {{5, 40}, QImage::Format_ARGB32_Premultiplied, 4},
        {{64, 3}, QImage::Format_ARGB32_Premultiplied, 10},
        {{1, 1}, QImage::Format_ARGB32_Premultiplied, 3},
        {{29, 31}, QImage::Format_Alpha8, 1.2},
        {{29, 31}, QImage::Format_Alpha8, 16},
        {{300, 12}, QImage::Format_ARGB32_Premultiplied, 40},
        {{12, 300}, QImage::Format_Alpha8, 60},
    };
    quint32 seed = 7;
    for (const Case& c : cases) {
        QImage image = noise(c.size, c.format, seed);
        const QImage expected = boxBlurredPlainly(image, c.deviation);
        Drawing::blur(image, c.deviation);
        EXPECT_TRUE(image == expected)
            << c.size.width() << "x" << c.size.height() << " deviation " << c.deviation;
    }
}

TEST(Drawing, AnEnlargedMixIsTheSmoothDrawingInOnePass) {
    testing::ensureGuiApp();
    // Factors 2 and 4, odd sizes, the small picture past every edge of the image or inside it,
    // opacities from faint to whole. Noise shows a sample taken half a pixel or a phase off. (The
    // engine truncates where the mix rounds: up to 3 levels apart.) Large pictures are shared with
    // a thread of the pool, and are made whole also while every thread of it is busy. Rows of odd
    // widths end in every part of the vector steps.
    struct Case {
        int factor;
        QSize small, image;
        QPoint corner;
        double opacity;
        bool poolBusy = false;
    };
    const Case cases[] = {
        {2, {7, 5}, {21, 15}, {3, 2}, 1},
        {2, {13, 9}, {19, 13}, {-5, -3}, 0.5},
        {4, {9, 7}, {31, 25}, {-6, -5}, 0.65},
        {4, {5, 5}, {41, 37}, {7, 9}, 0.3},
        {4, {1, 4}, {6, 18}, {1, 1}, 0.9},
        {2, {40, 3}, {75, 11}, {0, 0}, 0.08},
        {4, {11, 13}, {33, 45}, {-1, -10}, 1},
        {4, {131, 111}, {521, 441}, {-3, -2}, 0.7},
        {2, {300, 200}, {597, 401}, {2, 1}, 0.45, true},
    };
    quint32 seed = 11;
    for (const Case& c : cases) {
        const QImage small = noise(c.small, QImage::Format_ARGB32_Premultiplied, seed);
        QImage image = noise(c.image, QImage::Format_ARGB32_Premultiplied, seed);
        QImage expected = image.copy();
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setOpacity(c.opacity);
            painter.drawImage(QRect(c.corner, c.small * c.factor), small);
        }
        // Mixed over the picture into another, whose own pixels are all replaced.
        QImage over = noise(c.image, QImage::Format_ARGB32_Premultiplied, seed);
        {
            std::optional<testing::BusyPool> busy;
            if (c.poolBusy) {
                busy.emplace(*QThreadPool::globalInstance());
                ASSERT_TRUE(busy->busy());
            }
            Drawing::mixEnlarged(over, image, small, c.factor, c.corner, c.opacity);
            if (busy) {
                EXPECT_TRUE(busy->release()) << "the mix waited for the busy pool";
            }
        }
        // The plain code gives the bytes the processor's fastest gives.
        QImage plain = noise(c.image, QImage::Format_ARGB32_Premultiplied, seed);
        Drawing::mixEnlarged(plain, image, small, c.factor, c.corner, c.opacity, VectorCode::Plain);
        Drawing::mixEnlarged(image, small, c.factor, c.corner, c.opacity);
        EXPECT_TRUE(over == image);
        EXPECT_TRUE(plain == image) << "the plain code";
        EXPECT_LE(largestByteDifference(image, expected), 3)
            << "factor " << c.factor << ", " << c.small.width() << "x" << c.small.height() << " at "
            << c.corner.x() << "," << c.corner.y() << ", opacity " << c.opacity;
    }
}

} // namespace
} // namespace corvelle
