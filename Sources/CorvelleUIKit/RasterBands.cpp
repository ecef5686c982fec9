#include "CorvelleUIKit/RasterBands.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

// The raster engine splits a blend of 96 spans or more; a scaled picture's antialiased edges
// make up to three spans a row.
constexpr int bandRows = 24;

bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

// Calls `draw` once per band of the device rows `target` covers, clipped to the band. A picture
// drawn pixel for pixel onto whole pixels is drawn once, without smoothing: smoothing would sample
// every pixel at its own centre, so the engine's plain blend gives the same pixels, by itself.
// Drawn once as it is too when the target is low enough, turned or in perspective (a band would
// not be a rectangle of whole pixels), or when the painter clips already (a band of an
// antialiased clip is not cut on the same pixels).
template <typename Draw>
void inBands(QPainter& painter, const QRectF& target, QSizeF sourcePixels, Draw draw) {
    const QTransform device = painter.deviceTransform();
    const QRectF covered = device.mapRect(target);
    const bool scaledOnly = device.type() <= QTransform::TxScale;
    if (scaledOnly && std::abs(covered.width() - sourcePixels.width()) < 1e-6 &&
        std::abs(covered.height() - sourcePixels.height()) < 1e-6 && whole(covered.left()) &&
        whole(covered.top()) && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        draw();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        return;
    }
    if (!scaledOnly || painter.hasClipping() || !device.isInvertible() || covered.height() <= bandRows) {
        draw();
        return;
    }
    const QTransform back = device.inverted();
    const double left = std::floor(covered.left()) - 1, right = std::ceil(covered.right()) + 1;
    const int bottom = int(std::ceil(covered.bottom()));
    for (int top = int(std::floor(covered.top())); top < bottom; top += bandRows) {
        painter.save();
        painter.setClipRect(back.mapRect(QRectF(left, top, right - left, bandRows)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

} // namespace

void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    inBands(painter, target, source.size(), [&] { painter.drawImage(target, image, source); });
}

void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image) {
    inBands(painter, target, image.size(), [&] { painter.drawImage(target, image); });
}

void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image) {
    inBands(painter, QRectF(at, image.deviceIndependentSize()), image.size(),
            [&] { painter.drawImage(at, image); });
}

} // namespace corvelle
