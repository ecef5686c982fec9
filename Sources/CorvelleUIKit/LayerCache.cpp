#include "CorvelleUIKit/LayerCache.h"

#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <cmath>
#include <optional>

namespace corvelle {

namespace {
quint64 allDrawn = 0; // main thread only
} // namespace

quint64 LayerCache::picturesDrawn() {
    return allDrawn;
}

const QImage& LayerCache::picture(quint64 key, double scale, const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints) {
    if (!image_.isNull() && key == key_ && scale == scale_ && bounds == bounds_)
        return image_;
    const QSize pixels = (bounds.size() * scale).toSize().expandedTo(QSize(1, 1));
    const std::size_t bytes = std::size_t(pixels.width()) * 4 * std::size_t(pixels.height());
    image_ = QImage();
    // A picture someone still holds is left to them rather than drawn over.
    if (!memory_ || memory_.use_count() > 1 || memory_->size() < bytes)
        memory_ = std::make_shared<std::vector<uchar>>(bytes);
    image_ = QImage(
        memory_->data(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* held) { delete static_cast<Memory*>(held); },
        new Memory(memory_));
    key_ = key;
    scale_ = scale;
    bounds_ = bounds;
    ++drawCount_;
    ++allDrawn;
    image_.setDevicePixelRatio(scale);
    image_.fill(Qt::transparent);
    QPainter inner(&image_);
    inner.setRenderHints(hints);
    inner.translate(-bounds.topLeft());
    draw(inner);
    return image_;
}

const QImage& LayerCache::picture(const QPainter& painter, quint64 key, const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw) {
    const double scale = scaleOf(painter);
    // Turned, no bounds land on whole pixels: the points' own, whole at the kept scale.
    const std::optional<QRectF> onPixels = onDevicePixels(painter, bounds);
    const QRectF placed =
        onPixels
            ? *onPixels
            : QRectF(QPointF(std::floor(bounds.left() * scale), std::floor(bounds.top() * scale)) / scale,
                     QPointF(std::ceil(bounds.right() * scale), std::ceil(bounds.bottom() * scale)) / scale);
    return picture(key, scale, placed, draw, painter.renderHints());
}

void LayerCache::paint(QPainter& painter, quint64 key, const QRectF& bounds,
                       const std::function<void(QPainter&)>& draw, double opacity) {
    const QImage& kept = picture(painter, key, bounds, draw);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    drawImageInBands(painter, bounds_.topLeft(), kept);
    painter.restore();
}

double LayerCache::scaleOf(const QPainter& painter) {
    const double scale = painterScale(painter);
    return scale > 0 ? scale : 1;
}

void LayerCache::clear() {
    image_ = QImage();
    memory_.reset();
    key_ = 0;
    scale_ = 0;
    bounds_ = QRectF();
}

} // namespace corvelle
