#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

double OnboardingLayerCache::deviceScale(const QPainter& painter) {
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1;
}

const QImage& OnboardingLayerCache::image(QPainter& painter, const QRectF& bounds, const QString& key,
                                          const std::function<void(QPainter&)>& draw, double scale) {
    // The device's own resolution, not the layer's passing scale: a card caught at 0.4 of its
    // size on its way in is still kept sharp.
    if (scale <= 0)
        scale = deviceScale(painter);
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
        mixedKey_.clear();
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
    const double device = deviceScale(painter);
    if (kept.devicePixelRatio() == device) {
        painter.drawImage(bounds.topLeft(), kept);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, kept);
        painter.restore();
    }
}

const QImage& OnboardingLayerCache::blurred(double radius) {
    const QString blurredKey = key_ + QStringLiteral("|blur %1").arg(radius);
    if (blurredKey != blurredKey_) {
        blurredKey_ = blurredKey;
        blurred_ = image_.copy();
        blurred_.setDevicePixelRatio(image_.devicePixelRatio());
        OverlayStyle::blur(blurred_, radius / 2 * image_.devicePixelRatio());
    }
    return blurred_;
}

void OnboardingLayerCache::paintCrossFaded(QPainter& painter, const QRectF& bounds, const QString& key,
                                           double radius, double amount,
                                           const std::function<void(QPainter&)>& draw) {
    constexpr int steps = 16;
    const int step = std::clamp(int(std::lround(amount * steps)), 0, steps);
    const QImage& sharp = image(painter, bounds, key, draw);
    if (step == 0) {
        painter.drawImage(bounds.topLeft(), sharp);
        return;
    }
    const QImage& soft = blurred(radius);
    if (step == steps) {
        painter.drawImage(bounds.topLeft(), soft);
        return;
    }
    const QString mixedKey = blurredKey_ + QStringLiteral("|mix %1").arg(step);
    if (mixedKey != mixedKey_) {
        mixedKey_ = mixedKey;
        if (mixed_.size() != sharp.size())
            mixed_ = QImage(sharp.size(), QImage::Format_ARGB32_Premultiplied);
        mixed_.setDevicePixelRatio(sharp.devicePixelRatio());
        // Premultiplied pixels mix channel by channel.
        const int t = step * 256 / steps;
        const qsizetype bytes = qsizetype(sharp.width()) * 4;
        for (int y = 0; y < sharp.height(); ++y) {
            const uchar* a = sharp.constScanLine(y);
            const uchar* b = soft.constScanLine(y);
            uchar* out = mixed_.scanLine(y);
            for (qsizetype k = 0; k < bytes; ++k)
                out[k] = uchar((a[k] * (256 - t) + b[k] * t) >> 8);
        }
    }
    painter.drawImage(bounds.topLeft(), mixed_);
}

void OnboardingLayerCache::clear() {
    key_.clear();
    blurredKey_.clear();
    mixedKey_.clear();
    image_ = QImage();
    blurred_ = QImage();
    mixed_ = QImage();
}

} // namespace corvelle
