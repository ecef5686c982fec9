#pragma once

#include <QColor>
#include <QPointF>
#include <QStringView>
#include <functional>

class QPainter;

namespace corvelle::Symbols::Setup {

// The symbols of onboarding's setup pages (arrows, the settings picture, the tray picture, the
// AI tools): width over height, or 0 for a name that is not one of them.
double aspect(QStringView name);
// Draws one of them through `at` (the symbol's box, 0…1 each way) with the pen already set up for
// strokes in `color`; false for a name that is not one of them.
bool paint(QPainter& painter, QStringView name, const std::function<QPointF(double, double)>& at, double h,
           double line, const QColor& color, const QColor& secondary);

} // namespace corvelle::Symbols::Setup
