/*
 * Paints a tinted rounded square with a white symbol. The static paint does the drawing in any
 * rectangle with a colour already resolved; the widget's own paint passes it a square at the
 * origin and the tint for the current appearance. The setters only repaint, because the size hint
 * depends on size_ alone.
 */
#include "CorvelleAppUI/Support/SettingsIconTile.h"

#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleShared/Theme/Symbols.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

SettingsIconTile::SettingsIconTile(QString symbol, AdaptiveColor tint, double size, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsIconTile::paint(QPainter& painter, const QRectF& rect, const QString& symbol,
                             const QColor& tint) {
    // The shorter side rules: a rectangle of 40 by 30 gives a centred square of 30 starting 5 in,
    // with a corner radius of 8.1.
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.fillPath(OverlayStyle::roundedRect(square, 0.27 * side), tint);
    Symbols::paint(painter, symbol, square, 0.5 * side, Symbols::Weight::semibold, Qt::white);
}

void SettingsIconTile::setSymbol(QString symbol) {
    symbol_ = std::move(symbol);
    update();
}

void SettingsIconTile::setTint(AdaptiveColor tint) {
    tint_ = std::move(tint);
    update();
}

QSize SettingsIconTile::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void SettingsIconTile::paint(QPainter& painter, Clock::TimePoint) {
    paint(painter, QRectF(0, 0, size_, size_), symbol_, tint_.resolved(environment().appearance));
}

} // namespace corvelle
