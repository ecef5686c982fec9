#pragma once

#include "CorvelleShared/Theme/SymbolDrawing.h"

#include <QColor>
#include <QStringView>

class QPainter;

namespace corvelle::Symbols {

// The symbols of the AI Agents and Account pages (tools, notes, badges, account actions), kept
// apart from the rest of Symbols so that each set stays readable. Symbols calls these for the names
// it does not draw itself.
namespace PageSymbols {

// Width over height of the symbol's box; 0 for a name not drawn here.
double aspect(QStringView name);
// Draws the symbol in the box `at` with strokes `line` wide; the painter holds a round pen of
// `color` and no brush. A ".fill" symbol given a different `secondary` draws its mark in `color`
// on its shape in `secondary`. False for a name not drawn here.
bool paint(QPainter& painter, QStringView name, const Drawing::Box& at, double line, const QColor& color,
           const QColor& secondary);

} // namespace PageSymbols
} // namespace corvelle::Symbols
