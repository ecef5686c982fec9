#pragma once

#include "CorvelleAppUI/Support/ToggleSwitch.h"

namespace corvelle {

// The switch that turns the writing assistant on and off (AppSettings::isEnabled), in the tray
// panel and on the Home page. A screen reader reads it by what it switches, so that its state,
// checked or not, tells whether the assistant is on; its tooltip says what a press will do.
class AssistantSwitch final : public ToggleSwitch {
public:
    static QString name();

    explicit AssistantSwitch(ControlSize size, QWidget* parent = nullptr);

    // Shows whether the assistant is on.
    void showAssistant(bool on);
};

} // namespace corvelle
