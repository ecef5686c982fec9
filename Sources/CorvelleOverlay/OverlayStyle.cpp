#include "CorvelleOverlay/OverlayStyle.h"

#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace OverlayStyle {

QColor primaryFill(Appearance appearance, double opacity) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, float(opacity))
                                          : QColor::fromRgbF(0, 0, 0, float(opacity));
}

QColor primaryLabel(Appearance appearance) {
    return EnvironmentValues::primaryLabel(appearance);
}

QColor secondaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.55f)
                                          : QColor::fromRgbF(0, 0, 0, 0.5f);
}

QColor tertiaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.25f)
                                          : QColor::fromRgbF(0, 0, 0, 0.26f);
}

} // namespace OverlayStyle

// MARK: MarkGlyph

QSizeF MarkGlyph::size(double height) {
    return BrandMark().sizeThatFits({std::nullopt, height});
}

void MarkGlyph::paint(QPainter& painter, QPointF origin, double height, const QColor& color, double opacity) {
    if (opacity <= 0)
        return;
    const QRectF rect(origin, size(height));
    const QPainterPath path = BrandMark().path(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(path, color);
    QPen pen(color, 0.03 * height, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
    painter.restore();
}

void MarkGlyph::setPulsing(bool pulsing, Clock::TimePoint now, bool snapshot) {
    if (snapshot) {
        pulsing_ = false;
        settle_.set(1);
        started_ = true;
        return;
    }
    if (started_ && pulsing == pulsing_)
        return;
    const double current = opacity(now);
    started_ = true;
    pulsing_ = pulsing;
    if (pulsing) {
        since_ = now;
    } else {
        settle_.set(current);
        settle_.animate(1, Curve::easeOut(0.2), now);
    }
}

double MarkGlyph::opacity(Clock::TimePoint now) const {
    if (pulsing_) {
        const double p = Repeating{Curve::easeInOut(0.8), -1, true}.progress(secondsBetween(since_, now));
        return 1 - 0.6 * p;
    }
    return settle_.value(now);
}

bool MarkGlyph::isAnimating(Clock::TimePoint now) const {
    return pulsing_ || settle_.isAnimating(now);
}

// MARK: Keycap

namespace Keycap {
QSizeF size(const QString& label) {
    const QFontMetricsF metrics(Drawing::font(10, QFont::Medium));
    return {std::ceil(metrics.horizontalAdvance(label)) + 9, std::ceil(metrics.height()) + 3};
}

void paint(QPainter& painter, const QRectF& rect, const QString& label, bool onBrand, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Drawing::roundedRect(rect, 4), onBrand ? QColor::fromRgbF(1, 1, 1, 0.22f)
                                                            : OverlayStyle::primaryFill(appearance, 0.07));
    painter.setFont(Drawing::font(10, QFont::Medium));
    painter.setPen(onBrand ? QColor::fromRgbF(1, 1, 1, 0.92f) : OverlayStyle::secondaryLabel(appearance));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}
} // namespace Keycap

// MARK: PressableStyle

void PressableStyle::setPressed(bool pressed, Clock::TimePoint now) {
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    scale_.animate(pressed ? pressedScale_ : 1, Curve::springy(Theme::snappy), now);
}

// MARK: Shimmer

namespace Shimmer {
double bandWidth(double width) {
    return std::max(0.45 * width, 80.0);
}

double bandOffset(double width, double travel) {
    const double b = bandWidth(width);
    return (2 * b + width) * travel - b;
}

double travel(double elapsed, bool reduceMotion, bool snapshot) {
    if (snapshot)
        return 0.42;
    if (reduceMotion)
        return 0.5;
    return Repeating{Curve::linear(1.7), -1, false}.progress(elapsed);
}

void apply(QImage& layer, double travel, bool reduceMotion, Appearance appearance) {
    const double scale = layer.devicePixelRatio();
    const double width = layer.width() / scale, height = layer.height() / scale;
    const double b = bandWidth(width);
    const QRectF band(bandOffset(width, travel), 0, b, height);
    QLinearGradient gradient(band.left(), band.top() + 0.35 * height, band.right(),
                             band.top() + 0.65 * height);
    const QColor accent = Theme::accent().resolved(appearance);
    gradient.setColorAt(0, Drawing::withAlpha(accent, 0));
    gradient.setColorAt(1.0 / 3, Drawing::withAlpha(accent, 0.75));
    gradient.setColorAt(2.0 / 3, Drawing::withAlpha(accent, 0.75));
    gradient.setColorAt(1, Drawing::withAlpha(accent, 0));
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity(reduceMotion ? 0.35 : 1);
    // A fill this tall would wait for the raster engine's thread pool on every frame.
    fillRectInBands(p, band, gradient);
}
} // namespace Shimmer

// MARK: VisualEffectBackground

namespace VisualEffectBackground {
int capInset(double cornerRadius) {
    return int(std::ceil(cornerRadius * 1.6));
}

int maskSide(double cornerRadius) {
    return 2 * capInset(cornerRadius) + 1;
}

void paint(QPainter& painter, const QPainterPath& shape, Appearance appearance) {
    // The popover material's tint, translucent: what shows through is not blurred.
    const QColor tint = appearance == Appearance::dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f, 0.94f)
                                                       : QColor::fromRgbF(0.975f, 0.975f, 0.98f, 0.94f);
    painter.fillPath(shape, tint);
}
} // namespace VisualEffectBackground

} // namespace corvelle
