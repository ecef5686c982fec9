#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"

#include "CorvelleOverlay/OverlayStyle.h"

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

void OnboardingBlurSlideModifier::paint(QPainter& painter, const QRectF& bounds,
                                        const std::function<void(QPainter&)>& draw) const {
    const double alpha = std::clamp(opacity, 0.0, 1.0);
    if (alpha <= 0.001 || scale <= 0)
        return;
    painter.save();
    painter.translate(x, y);
    const QPointF centre = bounds.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * alpha);
    if (blur < 0.25) {
        draw(painter);
    } else {
        // The blur spreads the content out: draw it with room around, at the device's resolution.
        const double margin = std::ceil(blur * 1.5);
        const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
        const double pixelScale = std::max(1.0, std::sqrt(std::abs(painter.deviceTransform().determinant())));
        QImage image(
            QSize(int(std::ceil(area.width() * pixelScale)), int(std::ceil(area.height() * pixelScale))),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        {
            QPainter inner(&image);
            inner.setRenderHint(QPainter::Antialiasing);
            inner.setRenderHint(QPainter::TextAntialiasing);
            inner.translate(-area.topLeft());
            draw(inner);
        }
        OverlayStyle::blur(image, blur / 2 * pixelScale);
        painter.drawImage(area, image);
    }
    painter.restore();
}

} // namespace corvelle
