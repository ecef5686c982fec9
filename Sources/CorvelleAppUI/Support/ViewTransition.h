#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleUIKit/Motion.h"

#include <functional>

class QWidget;

namespace corvelle {

// How a view of a settings window or the tray panel enters and leaves: where it comes from and
// where it goes, as blur-slide values (OnboardingBlurSlideModifier) that pair with the identity.
// A move from the top edge travels the view's own height.
struct ViewTransition {
    enum class Kind { opacity, moveFromTop };
    Kind insertion = Kind::opacity;
    Kind removal = Kind::opacity;

    static ViewTransition opacity() { return {}; }
    // Moving down from the top edge while fading in, and back up while fading out.
    static ViewTransition moveFromTop() { return {Kind::moveFromTop, Kind::moveFromTop}; }

    // The value a view of that height stands at before it entered or after it left.
    static OnboardingBlurSlideModifier value(Kind kind, double height);

    // Whether changes of `widget` animate now: it is on screen, and neither a snapshot nor
    // reduce motion holds its environment (they show every change at its end at once).
    static bool animates(const QWidget* widget);

    // Shows or hides `widget` in its layout. Animated along `curve`, an entering widget takes its
    // place at once and moves in from the insertion value; a leaving one gives up its place at
    // once while a picture of it moves out to the removal value where it stood. Otherwise it
    // simply shows or hides.
    static void setShown(QWidget* widget, bool shown, const ViewTransition& transition, const Curve& curve);
    // A picture of `widget` as it looks now, left over it in its parent and moving out to the
    // removal value: for a view about to be deleted. Returns the picture (it deletes itself once
    // it has left), none when not animated.
    static QWidget* leave(QWidget* widget, const ViewTransition& transition, const Curve& curve);
    // `widget` (already in its place) moving in from the insertion value.
    static void enter(QWidget* widget, const ViewTransition& transition, const Curve& curve);
    // Runs `change` on `widget`, cross-fading from the old look to the new one when animated.
    static void crossFade(QWidget* widget, const std::function<void()>& change, const Curve& curve);
};

} // namespace corvelle
