#include "CorvelleUIKit/ScaledBlend.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace corvelle {
namespace {

// Random premultiplied pixels (no colour above its alpha), some of them clear or opaque: every
// sample differs from its neighbours, so a sample taken from the wrong place or with the wrong
// weight shows.
QImage noise(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525 + 1013904223;
            const int pick = int(seed >> 28);
            const int alpha = pick == 0 ? 0 : pick == 1 ? 255 : int((seed >> 20) & 0xff);
            line[x] = qRgba(int(seed & 0xff) * alpha / 255, int((seed >> 8) & 0xff) * alpha / 255,
                            int((seed >> 16) & 0xff) * alpha / 255, alpha);
        }
    }
    return image;
}

// The noise with a clear block over its left third and an opaque one over its right third, as a
// card's layer has clear margins and an opaque body.
QImage withBlocks(QImage image) {
    const int third = image.width() / 3;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (x < third)
                line[x] = 0;
            else if (x >= 2 * third)
                line[x] |= 0xff000000;
    }
    return image;
}

// Where two pictures of one size differ most in one stored byte, and how many bytes differ.
struct Difference {
    int largest = 0, bytes = 0;
};
Difference difference(const QImage& a, const QImage& b) {
    Difference found;
    for (int y = 0; y < a.height(); ++y)
        for (qsizetype i = 0; i < qsizetype(a.width()) * 4; ++i) {
            const int d = std::abs(a.constScanLine(y)[i] - b.constScanLine(y)[i]);
            found.largest = std::max(found.largest, d);
            found.bytes += d != 0;
        }
    return found;
}

struct Case {
    const char* name;
    QSize picture, device;
    QTransform transform; // the painter's, to the device's pixels
    QRectF target;        // empty: the whole picture at (0, 0), one point a pixel
    QRectF source;        // empty: the whole picture
    double opacity;
    QRect clip; // empty: none
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QImage::Format deviceFormat = QImage::Format_ARGB32_Premultiplied;
    bool blocks = false; // clear and opaque blocks in the picture
};

// The same scaled drawing made by the blend's plain code, by its fastest code on this machine and
// by QPainter's smooth drawing: the same bytes, over scales a little under and over one and
// enlargements by whole and other factors, moves by fractions of a pixel, faint to whole
// opacities, clips, sources whose edges are not whole, pictures running off the device, rows
// longer than one of the engine's pieces, copying instead of blending, opaque windows, and clear
// and opaque stretches of the picture. Noise shows a sample half a pixel off, edge pixels faded or
// sampled past instead of repeated, weights the wrong way round and a blend rounded another way.
TEST(ScaledBlend, DrawsTheBytesOfTheSmoothDrawingWithEitherCode) {
    const QPainter::CompositionMode over = QPainter::CompositionMode_SourceOver,
                                    copy = QPainter::CompositionMode_Source;
    const QImage::Format premultiplied = QImage::Format_ARGB32_Premultiplied, opaque = QImage::Format_RGB32;
    // clang-format off
    const Case cases[] = {
        {"card pop-in", {200, 150}, {220, 170}, QTransform(0.96, 0, 0, 0.96, 12.37, 8.81), {}, {}, 0.9, {}},
        {"twice the points' pixels", {180, 120}, {200, 140}, QTransform(2 * 0.93, 0, 0, 2 * 0.93, 9.6, 4.2),
         QRectF(0, 0, 90, 60), {}, 0.8, {}},
        {"smallest pop-in", {61, 47}, {90, 70}, QTransform(0.85, 0, 0, 0.9, 5.3, 4.7), {}, {}, 1, {}},
        {"only the rows stretched", {50, 50}, {70, 70}, QTransform(1, 0, 0, 0.95, 2.5, 3.5), {}, {}, 0.5, {}},
        {"a little enlarged, faint", {45, 33}, {70, 60}, QTransform(1.06, 0, 0, 1.1, 6.1, 2.9), {}, {}, 0.1, {}},
        {"twice", {20, 15}, {60, 50}, QTransform(2, 0, 0, 2, 3.25, 1.75), {}, {}, 1, {}},
        {"two and a half", {20, 15}, {70, 50}, QTransform(2.5, 0, 0, 2.5, 4.4, 2.3), {}, {}, 0.7, {}},
        {"three, by its target", {16, 12}, {70, 50}, QTransform(1.5, 0, 0, 1.5, 2.2, 3.7),
         QRectF(0.5, 0.25, 32, 24), {}, 0.6, {}},
        {"four and a half", {12, 10}, {70, 60}, QTransform(4.5, 0, 0, 4.5, 1.1, 0.6), {}, {}, 1, {}},
        {"inside a clip", {70, 52}, {80, 64}, QTransform(1.03, 0, 0, 1.02, -4.4, -3.6), {}, {}, 0.65,
         QRect(10, 7, 41, 29)},
        {"clipped away", {40, 40}, {60, 60}, QTransform(0.93, 0, 0, 1.07, 9.8, 1.2), {}, {}, 1, QRect(0, 0, 5, 5)},
        {"off the device's edges", {60, 60}, {50, 50}, QTransform(0.9, 0, 0, 0.97, -7.3, -5.1), {}, {}, 0.75, {}},
        {"a part with fractional edges", {40, 30}, {70, 60}, QTransform(1.5, 0, 0, 1.5, 2.3, 1.6),
         QRectF(1.5, 2.5, 30, 20), QRectF(3.5, 2.25, 25.5, 19.5), 0.85, {}},
        {"wider than a piece, shrunk", {2200, 3}, {2200, 5}, QTransform(0.97, 0, 0, 1.2, 1.3, 0.4), {}, {}, 0.9, {}},
        {"wider than a piece, enlarged", {560, 3}, {2600, 12}, QTransform(4.5, 0, 0, 3, 5.5, 0.2), {}, {}, 1, {}},
        {"copied", {50, 40}, {70, 60}, QTransform(0.96, 0, 0, 0.96, 3.3, 2.8), {}, {}, 1, {}, copy},
        {"copied faded, clipped", {50, 40}, {70, 60}, QTransform(1.3, 0, 0, 1.2, 1.3, 2.8), {}, {}, 0.6,
         QRect(4, 4, 50, 40), copy},
        {"onto an opaque window", {200, 150}, {220, 170}, QTransform(2 * 0.96, 0, 0, 2 * 0.96, -0.31, 0.1),
         QRectF(0, 0, 100, 75), {}, 0.85, QRect(3, 2, 200, 160), over, opaque},
        {"enlarged onto an opaque window", {30, 20}, {90, 70}, QTransform(2.7, 0, 0, 3.1, 2.6, 1.3), {}, {}, 1, {},
         over, opaque},
        {"stretched by its target, moved", {20, 16}, {70, 60}, QTransform::fromTranslate(2.3, 1.7),
         QRectF(0.25, 0.5, 49, 37.5), {}, 0.8, {}},
        {"stretched by its target, edges on half pixels", {20, 16}, {70, 60}, QTransform::fromTranslate(0.5, 1.5),
         QRectF(1, 2, 45, 33), {}, 1, {}},
        {"stretched by its target alone, clipped", {30, 24}, {70, 60}, QTransform(), QRectF(3.5, 2.5, 57, 45.5), {},
         0.6, QRect(2, 5, 66, 40), copy},
        {"shrunk by its target", {60, 48}, {70, 60}, QTransform(), QRectF(2.5, 1.5, 55.5, 45), {}, 0.9, {}},
        {"clear and opaque blocks", {200, 60}, {220, 80}, QTransform(0.96, 0, 0, 0.96, 5.37, 3.81), {}, {}, 1, {},
         over, premultiplied, true},
        {"clear and opaque blocks, faded", {200, 60}, {220, 80}, QTransform(1.2, 0, 0, 1.1, 1.7, 2.2), {}, {}, 0.7,
         {}, over, opaque, true},
    };
    // clang-format on
    quint32 seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = c.blocks ? withBlocks(noise(c.picture, ++seed)) : noise(c.picture, ++seed);
        const QImage under = noise(c.device, ++seed).convertToFormat(c.deviceFormat);
        const QRectF target = c.target.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(c.picture)) : c.target;
        const QRectF source = c.source.isEmpty() ? QRectF(picture.rect()) : c.source;
        const QRect clip = c.clip.isEmpty() ? under.rect() : c.clip;

        QImage expected = under.copy();
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(c.mode);
            painter.setOpacity(c.opacity);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            painter.setTransform(c.transform);
            painter.drawImage(target, picture, source);
        }
        for (const ScaledBlend::Code code : {ScaledBlend::Code::Plain, ScaledBlend::Code::Fastest}) {
            QImage drawn = under.copy();
            const std::optional<ScaledBlend> blend =
                ScaledBlend::prepare(drawn, c.transform, target, picture, source, c.opacity, c.mode, clip);
            ASSERT_TRUE(blend);
            // In bands of a few rows, as threads share them.
            for (int y = 0; y < drawn.height(); y += 3)
                blend->drawRows(y, y + 3, code);
            const Difference found = difference(drawn, expected);
            EXPECT_EQ(found.largest, 0) << (code == ScaledBlend::Code::Plain ? "plain" : "fastest")
                                        << " code, " << found.bytes << " bytes differ";
        }
    }
}

// Drawings the engine makes otherwise are left to it.
TEST(ScaledBlend, LeavesOtherDrawingsToThePainter) {
    const QImage picture = noise({20, 20}, 3);
    QImage device = noise({40, 40}, 4);
    const QRectF whole(0, 0, 20, 20);
    const struct {
        const char* name;
        QTransform transform;
        QImage::Format format;
        QPainter::CompositionMode mode;
    } cases[] = {
        {"turned", QTransform().rotate(10), QImage::Format_ARGB32_Premultiplied,
         QPainter::CompositionMode_SourceOver},
        {"mirrored", QTransform::fromScale(-1, 1), QImage::Format_ARGB32_Premultiplied,
         QPainter::CompositionMode_SourceOver},
        {"only moved", QTransform::fromTranslate(0.5, 0.5), QImage::Format_ARGB32_Premultiplied,
         QPainter::CompositionMode_SourceOver},
        {"shrunk below half", QTransform::fromScale(0.45, 0.45), QImage::Format_ARGB32_Premultiplied,
         QPainter::CompositionMode_SourceOver},
        {"not premultiplied", QTransform::fromScale(0.9, 0.9), QImage::Format_ARGB32,
         QPainter::CompositionMode_SourceOver},
        {"another mode", QTransform::fromScale(0.9, 0.9), QImage::Format_ARGB32_Premultiplied,
         QPainter::CompositionMode_Multiply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage drawnPicture = picture.convertToFormat(c.format);
        EXPECT_FALSE(
            ScaledBlend::prepare(device, c.transform, whole, drawnPicture, whole, 1, c.mode, device.rect()));
    }
    // Stretched by its target alone, the engine cuts a picture reaching past the clip's sides in
    // arithmetic of its own.
    EXPECT_FALSE(ScaledBlend::prepare(device, QTransform(), QRectF(-2.5, 3, 30, 20), picture, whole, 1,
                                      QPainter::CompositionMode_SourceOver, device.rect()));
    // Copied onto an opaque image, a translucent picture would need its alpha dropped.
    QImage opaque = device.convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(ScaledBlend::prepare(opaque, QTransform::fromScale(0.9, 0.9), whole, picture, whole, 1,
                                      QPainter::CompositionMode_Source, opaque.rect()));
}

} // namespace
} // namespace corvelle
