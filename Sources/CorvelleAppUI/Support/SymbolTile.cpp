/*
 * Paints a symbol on a rounded tile, either as a widget or through a static overload that needs no
 * widget. The widget's own paint() centres a square of the style's side in itself and hands it to
 * that overload, so both routes draw alike.
 */
#include "CorvelleAppUI/Support/SymbolTile.h"

#include "CorvelleUIKit/Drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace corvelle {

SymbolTile::Style SymbolTile::Style::settings(double side, AdaptiveColor fill) {
    // A side of 22 gives corners of 5.94 and a symbol of 11. The gradient lift is left at its
    // default of 0, so the fill is flat.
    return {side,
            0.27 * side,
            std::move(fill),
            0.5 * side,
            Symbols::Weight::semibold,
            AdaptiveColor{Qt::white, Qt::white}};
}

SymbolTile::SymbolTile(QString symbol, Style style, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolTile::setSymbol(QString symbol) {
    symbol_ = std::move(symbol);
    update();
}

void SymbolTile::setStyle(Style style) {
    style_ = std::move(style);
    // A new style may bring another side, so the layout must ask for the size hint again; a new
    // symbol leaves the size as it was.
    updateGeometry();
    update();
}

QSize SymbolTile::sizeHint() const {
    // Rounded up, so a fractional side still fits inside the widget.
    const int side = int(std::ceil(style_.side));
    return {side, side};
}

void SymbolTile::paint(QPainter& painter, const QRectF& rect, QStringView symbol, const Style& style,
                       Appearance appearance) {
    const QPainterPath shape = Drawing::roundedRect(rect, style.cornerRadius);
    const QColor fill = style.fill.resolved(appearance);
    if (style.gradientLift > 0) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, Drawing::brightened(fill, style.gradientLift));
        gradient.setColorAt(1, fill);
        painter.fillPath(shape, gradient);
    } else {
        painter.fillPath(shape, fill);
    }
    Symbols::paint(painter, symbol, rect, style.symbolSize, style.weight, style.tint.resolved(appearance));
}

void SymbolTile::paint(QPainter& painter, Clock::TimePoint) {
    const QRectF tile((width() - style_.side) / 2, (height() - style_.side) / 2, style_.side, style_.side);
    paint(painter, tile, symbol_, style_, environment().appearance);
}

} // namespace corvelle
