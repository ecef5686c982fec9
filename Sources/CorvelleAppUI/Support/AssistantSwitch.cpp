/*
 * Sets the switch's position and its tooltip in one call, so that both describe the same state.
 */
#include "CorvelleAppUI/Support/AssistantSwitch.h"

namespace corvelle {

QString AssistantSwitch::name() {
    return QStringLiteral("Writing assistant");
}

AssistantSwitch::AssistantSwitch(ControlSize size, QWidget* parent) : ToggleSwitch(name(), size, parent) {}

void AssistantSwitch::showAssistant(bool on) {
    setOn(on);
    setToolTip(on ? QStringLiteral("Pause Corvelle") : QStringLiteral("Turn Corvelle on"));
}

} // namespace corvelle
