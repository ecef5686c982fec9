/*
 * Supplies the interactive and accessible side of a control drawn elsewhere: the role given at
 * construction decides which states are reported, and one name serves as accessible name and
 * tooltip.
 */
#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"

namespace corvelle {

OnboardingDemoControl::OnboardingDemoControl(QAccessible::Role role, const QString& name, QWidget* parent)
    : PaintedControl(parent), role_(role) {
    setAccessibleName(name);
    setToolTip(name);
}

void OnboardingDemoControl::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    // `changed` marks which state differs, not its new value, so selected is set to true even on a
    // deselection.
    QAccessible::State changed;
    changed.selected = true;
    announceStateChange(changed);
}

QAccessible::State OnboardingDemoControl::accessibleState() const {
    QAccessible::State state;
    if (role_ == QAccessible::PageTab) {
        state.selectable = true;
        state.selected = selected_;
    }
    return state;
}

void OnboardingDemoControl::paint(QPainter&, Clock::TimePoint) {
    // The page draws the control's look beneath it.
}

std::optional<FocusRing> OnboardingDemoControl::focusRing() const {
    if (!focusShape_)
        return std::nullopt;
    return FocusRing::accent(focusShape_(QRectF(rect())), environment().appearance);
}

} // namespace corvelle
