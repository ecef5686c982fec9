#pragma once

#include "CorvelleAppUI/Support/ControlSize.h"
#include "CorvelleAppUI/Support/SwitchControl.h"

namespace corvelle {

// The platform's switch-style toggle: a capsule track, tinted while on, with a round white
// thumb that slides (Theme.spring; snapped in snapshots and under reduce motion). Its label is
// never drawn: it is the switch's accessible name, which a screen reader reads for it.
// Space, Return and a click flip it; so does the accessibility toggle or press action.
//
//   auto* toggle = new ToggleSwitch(u"Suggest automatically"_qs);
//   toggle->setOn(settings.autoSuggest());
//   connect(toggle, &ToggleSwitch::toggled, &settings, &AppSettings::setAutoSuggest);
//   connect(&settings, &AppSettings::autoSuggestChanged, toggle, [toggle](bool on) { toggle->setOn(on); });
class ToggleSwitch : public SwitchControl {
    Q_OBJECT
public:
    explicit ToggleSwitch(QString label, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    static QSizeF trackSize(ControlSize size);
    // The track's colour: the tint while on, a faint Theme.ink while off.
    static QColor trackColor(bool on, const QColor& tint, Appearance appearance);

    // The track's colour while on; Theme.accent unless set.
    void setTint(AdaptiveColor tint);

signals:
    // The user flipped it; the switch already shows the new value.
    void toggled(bool on);

protected:
    void activated() override;

private:
    ControlSize size_;
};

} // namespace corvelle
