/*
 * Paints a symbol on a rounded square; the widget's paint only works out a centred square and
 * hands it to the static paint, which draws the same tile without a widget.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingSymbolTile.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

OnboardingSymbolTile::OnboardingSymbolTile(QString symbol, Style style, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingSymbolTile::setStyle(Style style) {
    style_ = std::move(style);
    // A new style may bring a new side, so the layout must ask for the size again before the
    // repaint.
    updateGeometry();
    update();
}

QSize OnboardingSymbolTile::sizeHint() const {
    // A fractional side is rounded up so it is not cut off: 22.5 asks for 23.
    const int side = int(std::ceil(style_.side));
    return {side, side};
}

void OnboardingSymbolTile::paint(QPainter& painter, const QRectF& rect, const QString& symbol,
                                 const Style& style, Appearance appearance) {
    painter.fillPath(OverlayStyle::roundedRect(rect, style.cornerRadius), style.fill.resolved(appearance));
    Symbols::paint(painter, symbol, rect, style.symbolSize, style.weight, style.tint.resolved(appearance));
}

void OnboardingSymbolTile::paint(QPainter& painter, Clock::TimePoint) {
    const QRectF tile((width() - style_.side) / 2, (height() - style_.side) / 2, style_.side, style_.side);
    paint(painter, tile, symbol_, style_, environment().appearance);
}

} // namespace corvelle
