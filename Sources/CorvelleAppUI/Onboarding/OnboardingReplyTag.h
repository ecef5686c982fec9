#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace corvelle {

// The green "Replied" label with its reply arrow.
namespace OnboardingReplyTag {
QSizeF size();
// Draws the tag with its top-left corner at `origin`.
void paint(QPainter& painter, QPointF origin, Appearance appearance);
} // namespace OnboardingReplyTag

} // namespace corvelle
