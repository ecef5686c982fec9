#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QStringView>

class QPainter;

namespace corvelle {

// The symbol images the views name, by the names the views use ("checkmark", "house",
// "hand.raised.fill", "apple.logo"...), as our own vector drawings. "fill" variants are solid, with
// inner lines cut out so the background shows through. A symbol
// at a point size fills a box about that size high; the weight thickens its strokes.
namespace Symbols {

enum class Weight { regular, medium, semibold, bold, heavy };

bool has(QStringView name);
// The box a symbol takes at that point size.
QSizeF size(QStringView name, double pointSize);
// Draws the symbol centred in `rect` at the point size, in `color`. Unknown names draw nothing.
void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& color);
// A round ".circle.fill" symbol in two colours: its cut-out mark in `mark` on the disc in `fill`
// ("checkmark.circle.fill" white on green).
void paintOnDisc(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
                 const QColor& mark, const QColor& fill);

} // namespace Symbols
} // namespace corvelle
