#pragma once

#include "CorvelleAppUI/Support/PaintedControl.h"

namespace corvelle {

// What the kit's switches share: the value shown, the knob's travel towards it on the switch's
// spring (snapped where changes do not animate), and a label screen readers meet as the name of
// a check box that can be toggled or pressed. How it looks and what a press does is the switch's.
class SwitchControl : public PaintedControl {
    Q_OBJECT
public:
    bool isOn() const { return on_; }
    // Shows the value (its owner's), animated where changes animate, and tells screen readers when
    // it changed; emits nothing.
    void setOn(bool on);
    const QString& label() const { return label_; }
    void setLabel(QString label);
    // The knob's travel from off (0) to on (1) at that instant.
    double position(Clock::TimePoint now) const { return position_.value(now); }

    QString accessibleText() const override { return label_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QAccessible::State accessibleState() const override;
    QStringList accessibleActionNames() const override;

protected:
    SwitchControl(QString label, Spring spring, QWidget* parent);

    bool isAnimating(Clock::TimePoint now) const override;

private:
    QString label_;
    Spring spring_;
    bool on_ = false;
    AnimatedValue position_{0};
};

} // namespace corvelle
