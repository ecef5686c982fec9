#include "CorvelleAppUI/Support/SwitchControl.h"

#include <QAccessibleActionInterface>

namespace corvelle {

SwitchControl::SwitchControl(QString label, Spring spring, QWidget* parent)
    : PaintedControl(parent), label_(std::move(label)), spring_(spring) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchControl::setLabel(QString label) {
    if (label_ == label)
        return;
    label_ = std::move(label);
    if (accessibleName().isEmpty())
        announceNameChange();
}

void SwitchControl::setOn(bool on) {
    if (on_ == on)
        return;
    on_ = on;
    position_.animate(on ? 1 : 0, Curve::springy(spring_).jumpsUnderReduceMotion(), motion(), now());
    update();
    QAccessible::State changed;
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
    return PaintedControl::isAnimating(now) || position_.isAnimating(now);
}

} // namespace corvelle
