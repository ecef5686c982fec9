/*
 * Turns pointer, keyboard and accessibility input into one path, trigger(), and keeps the hover,
 * press and focus state behind it. Each state change goes through a setter or handler that starts
 * an animated amount, which painting reads later. Pointer and Space share the pressed flag;
 * pressedByKey_ records which of them owns the press, so that the release of one doesn't complete
 * the other's.
 */
#include "CorvelleAppUI/Support/PaintedControl.h"

#include "CorvelleUIKit/Drawing.h"

#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace corvelle {

FocusRing FocusRing::accent(QPainterPath shape, Appearance appearance) {
    return {std::move(shape), 2.5, Drawing::withAlpha(Theme::accentText().resolved(appearance), 0.6)};
}

PaintedControl::PaintedControl(QWidget* parent) : PaintedView(parent) {
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
}

void PaintedControl::trigger() {
    if (!isEnabled())
        return;
    // Either callback may delete the control, by closing its window for instance, so it is checked
    // again before each further use.
    QPointer<PaintedControl> self(this);
    activated();
    if (self && action_)
        action_();
    if (self)
        emit triggered();
}

QStringList PaintedControl::accessibleActionNames() const {
    return {QAccessibleActionInterface::pressAction()};
}

void PaintedControl::doAccessibleAction(const QString& name) {
    if (accessibleActionNames().contains(name))
        trigger();
}

QPainterPath PaintedControl::hitArea() const {
    QPainterPath path;
    path.addRect(rect());
    return path;
}

bool PaintedControl::isAnimating(Clock::TimePoint now) const {
    return hover_.isAnimating(now) || press_.isAnimating(now) || focus_.isAnimating(now);
}

// The ring's area stays claimed while the fade runs, even at amount 0 on its first frame; once at
// rest at 0 there is nothing outside.
QRectF PaintedControl::overflowRect(Clock::TimePoint now) const {
    if (focus_.value(now) <= 0 && !focus_.isAnimating(now))
        return {};
    const auto ring = focusRing();
    return ring ? ring->shape.boundingRect() : QRectF();
}

void PaintedControl::paintOverflow(QPainter& painter, Clock::TimePoint now) {
    const auto ring = focusRing();
    const double amount = focus_.value(now);
    if (!ring || amount <= 0)
        return;
    Drawing::strokeInside(painter, ring->shape, Drawing::withAlpha(ring->color, amount), ring->width);
}

void PaintedControl::animate(AnimatedValue& value, double target, const Curve& curve) {
    // Control feedback does not animate under reduce motion.
    value.animate(target, curve.jumpsUnderReduceMotion(), motion(), now());
    update();
}

// Unchanged values return early, so repeated events don't restart the animation.
void PaintedControl::setHovered(bool hovered) {
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    animate(hover_, hovered ? 1 : 0, hoverCurve());
}

void PaintedControl::setPressed(bool pressed) {
    if (pressed_ == pressed)
        return;
    pressed_ = pressed;
    animate(press_, pressed ? 1 : 0, pressCurve());
    // Sets the flag for the state that changed, on press and release alike.
    announceStateChange([] {
        QAccessible::State changed;
        changed.pressed = true;
        return changed;
    }());
}

void PaintedControl::enterEvent(QEnterEvent* event) {
    setHovered(true);
    PaintedView::enterEvent(event);
}

void PaintedControl::leaveEvent(QEvent* event) {
    setHovered(false);
    PaintedView::leaveEvent(event);
}

void PaintedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitArea().contains(event->position())) {
        // Ignored, the event goes on to the parent, so corners outside a rounded hit area behave
        // as if the control were not there.
        event->ignore();
        return;
    }
    // A click during a held Space takes the press over; the later key release then does nothing.
    pressedByKey_ = false;
    setPressed(true);
}

void PaintedControl::mouseMoveEvent(QMouseEvent* event) {
    // Dragging out of the hit area lifts the press and dragging back restores it, so a release
    // outside cancels the click.
    if ((event->buttons() & Qt::LeftButton) && !pressedByKey_ && (pressed_ || hovered_))
        setPressed(hitArea().contains(event->position()));
    PaintedView::mouseMoveEvent(event);
}

void PaintedControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressedByKey_)
        return;
    // Decided before setPressed(false) clears the flag. The trigger comes last, because it may
    // delete the control.
    const bool act = pressed_ && hitArea().contains(event->position());
    setPressed(false);
    if (act)
        trigger();
}

void PaintedControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Repeats of a held Space are swallowed, neither pressing again nor reaching the base
        // class.
        if (!event->isAutoRepeat()) {
            pressedByKey_ = true;
            setPressed(true);
        }
        return;
    }
    // Acts on key down without showing a press; a held key acts once, its repeats going to the
    // base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        trigger();
        return;
    }
    PaintedView::keyPressEvent(event);
}

void PaintedControl::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && pressedByKey_) {
        pressedByKey_ = false;
        // Read before it is cleared, as for the pointer.
        const bool act = pressed_;
        setPressed(false);
        if (act)
            trigger();
        return;
    }
    PaintedView::keyReleaseEvent(event);
}

void PaintedControl::focusInEvent(QFocusEvent* event) {
    animate(focus_, 1, focusCurve());
    // The ring lies outside the control's rectangle, so the overflow must be refreshed along with
    // the control.
    overflowChanged();
    PaintedView::focusInEvent(event);
}

void PaintedControl::focusOutEvent(QFocusEvent* event) {
    // The key release will go to another widget, so a press by Space is dropped without acting. A
    // pointer press stays.
    if (pressedByKey_) {
        pressedByKey_ = false;
        setPressed(false);
    }
    animate(focus_, 0, focusCurve());
    overflowChanged();
    PaintedView::focusOutEvent(event);
}

void PaintedControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A press under way is dropped, so releasing after the control is enabled again doesn't
        // trigger it.
        if (!isEnabled()) {
            pressedByKey_ = false;
            setPressed(false);
        }
        // A row disabled while hovered shows no highlight and takes it back once enabled again
        // under the pointer: styles read the hover flag with the enabled state, and the flag
        // follows where the pointer is now.
        setHovered(underMouse());
        QAccessible::State changed;
        changed.disabled = true;
        announceStateChange(changed);
        update();
    }
    PaintedView::changeEvent(event);
}

} // namespace corvelle
