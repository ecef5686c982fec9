#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QRectF>

class QPainter;

namespace corvelle {

// Onboarding's card behind content: a rounded rectangle of the card colour with a hairline
// inside its edge and, when elevated, a soft shadow 8 points down.
struct OnboardingCardModifier {
    double cornerRadius = 16;
    bool elevated = true;

    void paintBackground(QPainter& painter, const QRectF& rect, Appearance appearance) const;
};

} // namespace corvelle
