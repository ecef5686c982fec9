#pragma once

#include "CorvelleShared/Theme/SymbolDrawing.h"

#include <QColor>
#include <QStringView>

class QPainter;

// The symbols of the settings window's pages, drawn for Symbols (Symbols.h is the interface).
namespace corvelle::Symbols::SettingsSymbols {

// Width over height of the symbol's box; 0 for a name this set does not hold.
double aspect(QStringView name);
// Draws the symbol in the box `at` with strokes `line` wide; the painter's pen is set up for
// strokes in `color`. False for a name this set does not hold.
bool paint(QPainter& painter, QStringView name, const Drawing::Box& at, double line, const QColor& color);

} // namespace corvelle::Symbols::SettingsSymbols
