#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QStringView>

class QPainter;

namespace corvelle {

// The symbol images the views name, by the names the views use ("checkmark", "house",
// "hand.raised.fill", "apple.logo", those of onboarding's demonstrations...), as our own vector
// drawings. "fill" variants are solid, with inner lines cut out so the background shows through.
// A symbol at a point size fills a box about that size high; the weight thickens its strokes.
namespace Symbols {

enum class Weight { regular, medium, semibold, bold, heavy };

bool has(QStringView name);
// The box a symbol takes at that point size.
QSizeF size(QStringView name, double pointSize);
// Draws the symbol centred in `rect` at the point size, in `color`. Unknown names draw nothing.
void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& color);
// The same with two layers: a ".fill" symbol's mark in `primary` on its shape in `secondary`
// ("checkmark.circle.fill" white on green); other symbols take `primary` alone.
void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& primary, const QColor& secondary);

} // namespace Symbols
} // namespace corvelle
