#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace corvelle {

// The green "−12 words" capsule.
namespace OnboardingWordsSavedBadge {
QString text(qsizetype count);
QSizeF size(qsizetype count);
void paint(QPainter& painter, QPointF origin, qsizetype count, Appearance appearance);
} // namespace OnboardingWordsSavedBadge

} // namespace corvelle
