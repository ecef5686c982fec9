#pragma once

#include "CorvelleShared/Theme/SymbolDrawing.h"

#include <QColor>
#include <QStringView>

class QPainter;

namespace corvelle::Symbols::Setup {

// The symbols of onboarding's setup pages (arrows, the settings picture, the tray picture, the
// AI tools): width over height, or 0 for a name that is not one of them.
double aspect(QStringView name);
// Draws one of them in the box `at` with the pen already set up for strokes in `color`; false for
// a name that is not one of them.
bool paint(QPainter& painter, QStringView name, const Drawing::Box& at, double line, const QColor& color,
           const QColor& secondary);

} // namespace corvelle::Symbols::Setup
