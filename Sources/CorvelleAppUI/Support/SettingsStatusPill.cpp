/*
 * Measures and draws a capsule label through two static functions that need no widget, so a pill
 * can also be painted inside another view. The widget holds the text, colour and symbol and passes
 * them to the same functions for its size hint and its painting. Both functions use the same font
 * and constants, which keeps the measured capsule and the drawn content in step.
 */
#include "CorvelleAppUI/Support/SettingsStatusPill.h"

#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

constexpr double paddingX = 8, paddingY = 3, spacing = 4, symbolSize = 9.5, textSize = 11;

QFont pillFont() {
    return Drawing::font(textSize, QFont::DemiBold);
}

} // namespace

SettingsStatusPill::SettingsStatusPill(QString text, AdaptiveColor color, std::optional<QString> symbol,
                                       QWidget* parent)
    : PaintedView(parent), text_(std::move(text)), color_(std::move(color)), symbol_(std::move(symbol)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text's width is rounded up before the symbol and padding are added: an advance of 40.3 gives
// 41, so 57 without a symbol and 71 with one 10 wide. The height follows the taller of text and
// symbol.
QSizeF SettingsStatusPill::sizeFor(const QString& text, const std::optional<QString>& symbol) {
    const QFontMetricsF metrics(pillFont());
    double width = std::ceil(metrics.horizontalAdvance(text));
    double height = metrics.height();
    if (symbol) {
        const QSizeF box = Symbols::size(*symbol, symbolSize);
        width += box.width() + spacing;
        height = std::max(height, box.height());
    }
    return {width + 2 * paddingX, height + 2 * paddingY};
}

// The origin is the capsule's top left corner; the size comes from sizeFor, so the caller must
// leave that much room.
void SettingsStatusPill::paint(QPainter& painter, QPointF origin, const QString& text, const QColor& color,
                               const std::optional<QString>& symbol) {
    const QSizeF s = sizeFor(text, symbol);
    const QRectF body(origin, s);
    painter.fillPath(Drawing::capsule(body), Drawing::withAlpha(color, 0.13));
    double x = body.left() + paddingX;
    const double midY = body.center().y();
    if (symbol) {
        const QSizeF box = Symbols::size(*symbol, symbolSize);
        Symbols::paint(painter, *symbol, QRectF(x, midY - box.height() / 2, box.width(), box.height()),
                       symbolSize, Symbols::Weight::bold, color);
        x += box.width() + spacing;
    }
    const QFont font = pillFont();
    const QFontMetricsF metrics(font);
    // Keeps the font and pen set here from leaking into the caller's later drawing.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // drawText takes the baseline, not the top. With ascent 11 and descent 3 it lies 4 below the
    // middle, so the text reaches 7 above and 7 below it.
    painter.drawText(QPointF(x, midY + (metrics.ascent() - metrics.descent()) / 2), text);
    painter.restore();
}

void SettingsStatusPill::setText(QString text) {
    if (text_ == text)
        return;
    text_ = std::move(text);
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
    // The text changes the announced name only while no accessible name is set on the widget.
    if (accessibleName().isEmpty())
        announceNameChange();
}

// Colour does not affect the size, so a repaint is enough.
void SettingsStatusPill::setColor(AdaptiveColor color) {
    color_ = std::move(color);
    update();
}

void SettingsStatusPill::setSymbol(std::optional<QString> symbol) {
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

QSize SettingsStatusPill::sizeHint() const {
    const QSizeF s = sizeFor(text_, symbol_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void SettingsStatusPill::paint(QPainter& painter, Clock::TimePoint) {
    const QSizeF s = sizeFor(text_, symbol_);
    // Starts at the left edge and centres vertically, sharing out the height that sizeHint rounded
    // up: 19.4 in a widget 20 high starts at 0.3.
    paint(painter, QPointF(0, (height() - s.height()) / 2), text_, color_.resolved(environment().appearance),
          symbol_);
}

} // namespace corvelle
