#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleOverlay/OverlayStyle.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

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
        // The raster engine's own blend: Source at an opacity mixes the two pictures pixel by
        // pixel, on vector units.
        if (mixed_.size() != sharp.size())
            mixed_ = QImage(sharp.size(), QImage::Format_ARGB32_Premultiplied);
        mixed_.setDevicePixelRatio(sharp.devicePixelRatio());
        std::memcpy(mixed_.bits(), sharp.constBits(), std::size_t(sharp.sizeInBytes()));
        QPainter mix(&mixed_);
        mix.setCompositionMode(QPainter::CompositionMode_Source);
        mix.setOpacity(double(step) / steps);
        mix.drawImage(QPointF(0, 0), soft);
    }
    painter.drawImage(bounds.topLeft(), mixed_);
}

void OnboardingLayerCache::paintTransition(QPainter& painter, const QRectF& bounds, const QString& key,
                                           const OnboardingBlurSlideModifier& look, double blur,
                                           const std::function<void(QPainter&)>& draw) {
    const double alpha = std::clamp(look.opacity, 0.0, 1.0);
    if (alpha <= 0.001 || look.scale <= 0)
        return;
    painter.save();
    painter.setTransform(look.transform(bounds), true);
    painter.setOpacity(painter.opacity() * alpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Room for what the blur spreads, and a point for antialiased edges.
    const double margin = std::ceil(blur * 1.5) + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    if (blur < 1)
        paint(painter, area, key, draw);
    else
        paintCrossFaded(painter, area, key, blur, std::clamp(look.blur / blur, 0.0, 1.0), draw);
    painter.restore();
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
