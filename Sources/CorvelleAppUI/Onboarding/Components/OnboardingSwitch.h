#pragma once

#include "CorvelleAppUI/Support/SwitchControl.h"

namespace corvelle {

// Onboarding's own switch (OnboardingSwitchStyle): a 40 × 24 capsule, Theme.accent while on and
// a faint Theme.ink while off (with a faint border), a white knob with a small shadow that slides
// with the snappy spring. Disabled it is drawn at half opacity and ignores everything. Screen
// readers meet an ordinary check box named by its label, as the kit's switches.
//
// Pressing it does not change what it shows: it reports the wish (toggled) and its owner shows
// the value that results (setOn), so a refused change snaps back.
class OnboardingSwitch : public SwitchControl {
    Q_OBJECT
public:
    explicit OnboardingSwitch(QString label, QWidget* parent = nullptr);

    static constexpr QSizeF trackSize{40, 24};
    static QColor trackColor(bool on, Appearance appearance);
    static QColor borderColor(bool on, Appearance appearance);
    static Look look();

signals:
    // The user asks for `on`.
    void toggled(bool on);

protected:
    void activated() override;
    QPainterPath hitArea() const override;
};

} // namespace corvelle
