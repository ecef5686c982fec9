#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingPrinciple.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QRectF>
#include <QTransform>

class QPainter;

namespace corvelle {

// One writing principle's chip in the principles column: its symbol in a round badge and its
// title; while active it is raised on a card with its detail; once applied its badge shows a
// check mark.
class OnboardingPrincipleChip {
public:
    // Before the principle comes into play, while it is applied, afterwards.
    enum class State { idle, active, applied };

    // A chip's look between the states, each part from 0 to 1, so changes can animate.
    struct Look {
        double active = 0;  // card, outline, lift and detail
        double filled = 0;  // the badge in the accent colour
        double checked = 0; // the check mark in place of the symbol

        static Look of(State state);
    };

    // The chip's height at `width` in a state (the detail shows only while active).
    static double height(const OnboardingPrinciple& principle, State state, double width);
    // The least a chip at rest may be given: its badge with a point above and below. Drawn in
    // less than its height, a chip keeps its content centred.
    static constexpr double minimumHeight = 24 + 2;
    // With `lifted` off, the chip is drawn without its lift, for a caller that applies lift()
    // itself: a chip in motion is drawn into a picture at the device's scale and the picture
    // lifted, so its text is not rasterised anew at every passing scale.
    static void paint(QPainter& painter, const QRectF& rect, const OnboardingPrinciple& principle,
                      const Look& look, Appearance appearance, bool lifted = true);
    // Raised by 3 % about its leading edge while active.
    static QTransform lift(const QRectF& rect, const Look& look);
};

} // namespace corvelle
