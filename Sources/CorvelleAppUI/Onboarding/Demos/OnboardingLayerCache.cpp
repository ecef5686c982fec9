#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace corvelle {

const QImage& OnboardingLayerCache::image(QPainter& painter, const QRectF& bounds, const QString& key,
                                          const std::function<void(QPainter&)>& draw, double scale) {
    // The device's own resolution, not the layer's passing scale: a card caught at 0.4 of its
    // size on its way in is still kept sharp.
    if (scale <= 0)
        scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QString full = QStringLiteral("%1|%2|%3,%4,%5,%6")
                             .arg(key)
                             .arg(scale)
                             .arg(bounds.x())
                             .arg(bounds.y())
                             .arg(bounds.width())
                             .arg(bounds.height());
    if (full != key_ || image_.isNull()) {
        key_ = full;
        bounds_ = bounds;
        image_ = QImage((bounds.size() * scale).toSize().expandedTo(QSize(1, 1)),
                        QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter inner(&image_);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.translate(-bounds.topLeft());
        draw(inner);
        blurredKey_.clear();
    }
    return image_;
}

void OnboardingLayerCache::paint(QPainter& painter, const QRectF& bounds, const QString& key,
                                 const std::function<void(QPainter&)>& draw, double scale) {
    if (key.isEmpty()) {
        draw(painter);
        return;
    }
    const QImage& kept = image(painter, bounds, key, draw, scale);
    const double device = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (kept.devicePixelRatio() == device) {
        painter.drawImage(bounds.topLeft(), kept);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, kept);
        painter.restore();
    }
}

void OnboardingLayerCache::paintBlurred(QPainter& painter, const QRectF& bounds, const QString& key,
                                        double radius, const std::function<void(QPainter&)>& draw) {
    const QImage& sharp = image(painter, bounds, key, draw);
    const QString blurredKey = key_ + QStringLiteral("|blur %1").arg(radius);
    if (blurredKey != blurredKey_) {
        blurredKey_ = blurredKey;
        blurred_ = sharp.copy();
        blurred_.setDevicePixelRatio(sharp.devicePixelRatio());
        OverlayStyle::blur(blurred_, radius / 2 * sharp.devicePixelRatio());
    }
    painter.drawImage(bounds.topLeft(), blurred_);
}

void OnboardingLayerCache::clear() {
    key_.clear();
    blurredKey_.clear();
    image_ = QImage();
    blurred_ = QImage();
}

} // namespace corvelle
