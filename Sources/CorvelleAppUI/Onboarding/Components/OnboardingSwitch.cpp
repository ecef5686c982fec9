/*
 * Builds one set of colours and measures that both the switch's constructor and its colour
 * functions read, so what it passes on and what it answers agree.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwitch.h"

#include "CorvelleUIKit/Drawing.h"

namespace corvelle {

SwitchControl::Look OnboardingSwitch::look() {
    Look look;
    look.on = Theme::accent();
    look.offInkLight = 0.12;
    look.offInkDark = 0.2;
    look.border = 0.06;
    look.knobInset = 2.5;
    look.knobShadow = QColor::fromRgbF(0, 0, 0, 0.22f);
    look.knobShadowRadius = 1.5;
    look.knobShadowOffset = QPointF(0, 1);
    return look;
}

OnboardingSwitch::OnboardingSwitch(QString label, QWidget* parent)
    : SwitchControl(std::move(label), Theme::snappy, {trackSize, true, look()}, parent) {}

QColor OnboardingSwitch::trackColor(bool on, Appearance appearance) {
    return on ? Theme::accent().resolved(appearance) : look().off(appearance);
}

QColor OnboardingSwitch::borderColor(bool on, Appearance appearance) {
    // While on, the alpha is 0, which hides the border without a separate case.
    return Drawing::withAlpha(Theme::ink().resolved(appearance), on ? 0 : look().border);
}

void OnboardingSwitch::activated() {
    // isOn() still holds the old value here, so its opposite is the value asked for.
    emit toggled(!isOn());
}

QPainterPath OnboardingSwitch::hitArea() const {
    return Drawing::capsule(track());
}

} // namespace corvelle
