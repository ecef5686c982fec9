#pragma once

#include <QColor>
#include <QPointF>
#include <QStringView>

class QPainter;

namespace corvelle::Symbols {

// The symbols of the AI Agents and Account pages (tools, notes, badges, account actions), kept
// apart from the rest of Symbols so that each set stays readable. Symbols calls these for the names
// it does not draw itself.
namespace PageSymbols {

// Width over height of the symbol's box; 0 for a name not drawn here.
double aspect(QStringView name);
// Draws the symbol in the box at `origin`, `width` by `height`, with strokes `line` wide; the
// painter holds a round pen of `color` and no brush.
void paint(QPainter& painter, QStringView name, QPointF origin, double width, double height, double line,
           const QColor& color);

} // namespace PageSymbols
} // namespace corvelle::Symbols
