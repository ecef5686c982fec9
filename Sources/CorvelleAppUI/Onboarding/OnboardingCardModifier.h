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

    // In live frames (`live`), the hairline is drawn opaque and faded as one: a translucent stroke
    // each frame would be filled by the raster engine's thread pool.
    void paintBackground(QPainter& painter, const QRectF& rect, Appearance appearance,
                         bool live = false) const;
};

} // namespace corvelle
