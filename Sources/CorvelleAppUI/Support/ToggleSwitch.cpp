/*
 * Sets SwitchControl up as a toggle: the size picks the track, the tint becomes the colour while
 * on, and activation flips the state and reports it.
 */
#include "CorvelleAppUI/Support/ToggleSwitch.h"

namespace corvelle {

namespace {

SwitchControl::Style toggleStyle(ControlSize size, AdaptiveColor tint) {
    SwitchControl::Look look;
    look.on = std::move(tint);
    look.pressDarkening = 0.08; // pressing darkens it a little, as the platform's does
    look.knob = {Qt::white, QColor(0xE8, 0xE8, 0xEA)};
    return {ToggleSwitch::trackSize(size), false, look};
}

} // namespace

ToggleSwitch::ToggleSwitch(QString label, ControlSize size, QWidget* parent)
    : SwitchControl(std::move(label), Theme::spring, toggleStyle(size, Theme::accent()), parent),
      size_(size) {}

QSizeF ToggleSwitch::trackSize(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return {26, 15};
    case ControlSize::small:
        return {32, 18};
    case ControlSize::regular:
        return {38, 22};
    case ControlSize::large:
        return {46, 26};
    }
    return {38, 22};
}

QColor ToggleSwitch::trackColor(bool on, const QColor& tint, Appearance appearance) {
    return on ? tint : SwitchControl::Look().off(appearance);
}

void ToggleSwitch::setTint(AdaptiveColor tint) {
    // The style is rebuilt whole, which is why the size is kept as a member.
    setStyle(toggleStyle(size_, std::move(tint)));
}

void ToggleSwitch::activated() {
    // The state changes before the signal, so a slot that reads isOn() sees the new value. A
    // setOn() from code does not emit toggled(), so a setting can be bound both ways without a
    // loop.
    setOn(!isOn());
    emit toggled(isOn());
}

} // namespace corvelle
