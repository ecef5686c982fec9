/*
 * Joins a label and a style into a working button: the base control tracks hover, press and focus,
 * styleState() gathers them with the environment into one value, and the style measures, paints
 * and shapes the button from it. Label and style can be replaced at any time; the setters then
 * refresh layout, drawing and what assistive technologies were told. The style is used without a
 * null check, so it must always be set.
 */
#include "CorvelleAppUI/Support/PaintedButton.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

QPainterPath ButtonStyle::hitArea(const QRectF& bounds) const {
    QPainterPath path;
    path.addRect(bounds);
    return path;
}

PaintedButton::PaintedButton(ButtonLabel label, std::shared_ptr<const ButtonStyle> style, QWidget* parent)
    : PaintedControl(parent), label_(std::move(label)), style_(std::move(style)) {
    applySizePolicy();
}

void PaintedButton::setLabel(ButtonLabel label) {
    if (label == label_)
        return;
    // Both are read before the move replaces the label, to compare with the new one afterwards.
    const QString name = label_.accessibleText();
    const bool busy = label_.hasSpinner();
    label_ = std::move(label);
    updateGeometry();
    update();
    // An explicit accessible name hides the label's text, so a new text changes nothing for a
    // screen reader then.
    if (name != label_.accessibleText() && accessibleName().isEmpty())
        announceNameChange();
    if (busy != label_.hasSpinner()) {
        QAccessible::State changed;
        // The flag marks which state changed, not its new value; accessibleState() gives that.
        changed.busy = true;
        announceStateChange(changed);
    }
}

void PaintedButton::setStyle(std::shared_ptr<const ButtonStyle> style) {
    style_ = std::move(style);
    applySizePolicy();
    updateGeometry();
    // The focus ring comes from the style and lies in the overflow, so a plain update() would not
    // be enough.
    overflowChanged();
}

void PaintedButton::applySizePolicy() {
    // Given less room than its label wants, a button shrinks and cuts its label.
    setSizePolicy(style_->stretchesHorizontally() ? QSizePolicy::Expanding : QSizePolicy::Maximum,
                  QSizePolicy::Fixed);
}

ButtonStyleState PaintedButton::styleState(Clock::TimePoint now) const {
    const EnvironmentValues values = environment();
    ButtonStyleState state;
    state.enabled = isEnabled();
    state.hovered = isHovered();
    state.pressed = isPressed();
    state.focused = hasFocus();
    state.hover = hoverAmount(now);
    state.press = pressAmount(now);
    state.focus = focusAmount(now);
    state.appearance = values.appearance;
    state.now = now;
    // Snapshots must not depend on time, so label animation is off there.
    state.animates = !values.snapshot;
    return state;
}

// Rounded up, so that a label 80.2 wide gets 81 and is not cut by a fraction.
QSize PaintedButton::sizeHint() const {
    const QSizeF size = style_->sizeThatFits(label_, environment().appearance);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// A button of 120 by 28 may shrink to 28 by 28; one of 20 by 28 keeps its 20.
QSize PaintedButton::minimumSizeHint() const {
    // A label may be cut to fit: the height is what the button cannot give up.
    return {std::min(sizeHint().width(), sizeHint().height()), sizeHint().height()};
}

QAccessible::State PaintedButton::accessibleState() const {
    QAccessible::State state;
    state.busy = label_.hasSpinner();
    state.pressed = isPressed();
    return state;
}

QStringList PaintedButton::accessibleKeyBindings(const QString& action) const {
    return accessibleActionNames().value(0) == action ? label_.shortcuts() : QStringList();
}

void PaintedButton::paint(QPainter& painter, Clock::TimePoint now) {
    style_->paint(painter, QRectF(rect()), label_, styleState(now));
}

// A spinner needs frames even when hover, press and focus are at rest, but not while hidden or in
// a snapshot.
bool PaintedButton::isAnimating(Clock::TimePoint now) const {
    return PaintedControl::isAnimating(now) ||
           (label_.hasSpinner() && !environment().snapshot && isVisible());
}

QPainterPath PaintedButton::hitArea() const {
    return style_->hitArea(QRectF(rect()));
}

std::optional<FocusRing> PaintedButton::focusRing() const {
    return style_->focusRing(QRectF(rect()), environment().appearance);
}

} // namespace corvelle
