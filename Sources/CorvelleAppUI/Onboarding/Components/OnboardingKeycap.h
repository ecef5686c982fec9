#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvelle {

// A keyboard key cap: the label centred on a small card (radius 6) with a hairline border and a
// hard lower edge (black at 0.5 in the dark scheme, 0.12 in the light one), at least 24 high and
// `minWidth` wide, else as wide as the label plus 7 on each side.
namespace OnboardingKeycap {
QFont font();
QSizeF size(const QString& label, double minWidth);
// The finish step's minimum: 26 for a single character as the user perceives it, else 44.
double minWidth(const QString& label);
// Draws the cap filling `rect`; the lower edge is drawn 1.5 below it.
void paint(QPainter& painter, const QRectF& rect, const QString& label, Appearance appearance);
} // namespace OnboardingKeycap

} // namespace corvelle
