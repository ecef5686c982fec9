/*
 * Keeps a switch's value and draws its track and knob. The value changes at once in setOn, while
 * an animated position follows on the spring and is what painting reads, so the two differ during
 * the travel. The drawing is a static function of position, press amount and look, which the
 * widget calls with its current values. Derived switches decide what a press does and call setOn
 * to show the result.
 */
#include "CorvelleAppUI/Support/SwitchControl.h"

#include "CorvelleUIKit/Drawing.h"

#include <QAccessibleActionInterface>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

QColor SwitchControl::Look::off(Appearance appearance) const {
    return Drawing::withAlpha(Theme::ink().resolved(appearance),
                              appearance == Appearance::dark ? offInkDark : offInkLight);
}

void SwitchControl::paint(QPainter& painter, const QRectF& track, double position, double press,
                          const Look& look, Appearance appearance) {
    // A spring can overshoot, so the position is limited to 0 to 1 for opacities, while the knob
    // below uses the raw value and may swing past its end.
    const double shown = std::clamp(position, 0.0, 1.0);
    const QPainterPath shape = Drawing::capsule(track);
    painter.fillPath(shape, look.off(appearance));
    // Laid over the off colour at the position's opacity, which makes the cross-fade.
    painter.fillPath(shape, Drawing::withAlpha(look.on.resolved(appearance), shown));
    if (look.border > 0)
        Drawing::strokeInside(
            painter, shape, Drawing::withAlpha(Theme::ink().resolved(appearance), look.border * (1 - shown)),
            1);
    if (look.pressDarkening > 0 && press > 0)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(look.pressDarkening * press)));

    const double inset = look.knobInset;
    const double d = track.height() - 2 * inset;
    // The knob travels the inner width less its own diameter. A track of 38 by 22 with inset 2 has
    // a knob of 18 and a travel of 16, so x goes from 2 to 18, and position 1.05 puts it at 18.8.
    const double x = track.left() + inset + (track.width() - 2 * inset - d) * position;
    QPainterPath knob;
    knob.addEllipse(QRectF(x, track.top() + inset, d, d));
    // Drawn before the knob so that the shadow lies beneath it.
    Drawing::drawShadow(painter, knob, look.knobShadow, look.knobShadowRadius, look.knobShadowOffset);
    painter.fillPath(knob, look.knob.resolved(appearance));
}

SwitchControl::SwitchControl(QString label, Spring spring, Style style, QWidget* parent)
    : PaintedControl(parent), label_(std::move(label)), spring_(spring), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchControl::setStyle(Style style) {
    style_ = std::move(style);
    // The track size may differ in the new style, and the size hint is derived from it.
    updateGeometry();
    update();
}

QSize SwitchControl::sizeHint() const {
    return {int(std::ceil(style_.trackSize.width())), int(std::ceil(style_.trackSize.height()))};
}

QRectF SwitchControl::track() const {
    const QSizeF size = style_.trackSize;
    const double left = style_.centred ? (width() - size.width()) / 2 : 0;
    return QRectF(QPointF(left, (height() - size.height()) / 2), size);
}

void SwitchControl::paint(QPainter& painter, Clock::TimePoint now) {
    painter.save();
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    paint(painter, track(), position(now), pressAmount(now), style_.look, environment().appearance);
    painter.restore();
}

std::optional<FocusRing> SwitchControl::focusRing() const {
    // The ring's shape is the track grown by 3.5 on each side, so it follows the track rather than
    // the widget's bounds.
    return FocusRing::accent(Drawing::capsule(track().adjusted(-3.5, -3.5, 3.5, 3.5)),
                             environment().appearance);
}

void SwitchControl::setLabel(QString label) {
    if (label_ == label)
        return;
    label_ = std::move(label);
    if (accessibleName().isEmpty())
        announceNameChange();
}

void SwitchControl::setOn(bool on) {
    // An unchanged value neither restarts the travel nor announces anything.
    if (on_ == on)
        return;
    // Set before the announcement, so accessibleState already reports the new value to a screen
    // reader that asks.
    on_ = on;
    position_.animate(on ? 1 : 0, Curve::springy(spring_).jumpsUnderReduceMotion(), motion(), now());
    update();
    QAccessible::State changed;
    // Marks which state changed, not its new value, so it is true when turning off as well.
    changed.checked = true;
    announceStateChange(changed);
}

QAccessible::State SwitchControl::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = on_;
    return state;
}

QStringList SwitchControl::accessibleActionNames() const {
    return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
}

bool SwitchControl::isAnimating(Clock::TimePoint now) const {
    // Frames are needed while either the base control's animation or the knob's travel runs;
    // leaving out either would freeze it midway.
    return PaintedControl::isAnimating(now) || position_.isAnimating(now);
}

} // namespace corvelle
