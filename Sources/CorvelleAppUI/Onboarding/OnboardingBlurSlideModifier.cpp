#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"
#include "CorvelleUIKit/ScratchImage.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

OnboardingBlurSlideModifier OnboardingBlurSlideModifier::towards(const OnboardingBlurSlideModifier& active,
                                                                 double amount) {
    const auto mix = [amount](double from, double to) { return from + (to - from) * amount; };
    return {mix(0, active.x), mix(0, active.y), std::max(0.0, mix(0, active.blur)), mix(1, active.opacity),
            mix(1, active.scale)};
}

QTransform OnboardingBlurSlideModifier::transform(const QRectF& bounds) const {
    const QPointF centre = bounds.center();
    QTransform result;
    result.translate(x, y);
    result.translate(centre.x(), centre.y());
    result.scale(scale, scale);
    result.translate(-centre.x(), -centre.y());
    return result;
}

void OnboardingBlurSlideModifier::paint(QPainter& painter, const QRectF& bounds,
                                        const std::function<void(QPainter&)>& draw) const {
    const double alpha = std::clamp(opacity, 0.0, 1.0);
    if (alpha <= 0.001 || scale <= 0)
        return;
    painter.save();
    painter.setTransform(transform(bounds), true);
    painter.setOpacity(painter.opacity() * alpha);
    // A blur under a point is not seen; such content is drawn sharp.
    if (blur < 1) {
        draw(painter);
    } else {
        // The blur spreads the content out: draw it with room around. What the blur takes away
        // needs no pixels, so blurred content is drawn at about one pixel per blur / 2 points, and
        // at most at half the device's resolution (a blur at the device's own takes a frame), or
        // a pixel a point (the least pixel ratio a picture takes).
        const double margin = std::ceil(blur * 1.5);
        const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
        const double device = std::max(1.0, painterScale(painter));
        const double pixelScale = std::clamp(2 / blur, 0.25, std::max(1.0, device / 2));
        const QSize pixels(int(std::ceil(area.width() * pixelScale)),
                           int(std::ceil(area.height() * pixelScale)));
        ScratchImage scratch(pixels);
        QImage& image = scratch.image();
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        {
            QPainter inner(&image);
            inner.setRenderHint(QPainter::Antialiasing);
            inner.setRenderHint(QPainter::TextAntialiasing);
            inner.translate(-area.topLeft());
            const OnboardingLayerCache::KeptScale kept(OnboardingLayerCache::keptScale(painter));
            draw(inner);
        }
        Drawing::blur(image, blur / 2 * pixelScale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawImageInBands(painter, area, image);
    }
    painter.restore();
}

} // namespace corvelle
