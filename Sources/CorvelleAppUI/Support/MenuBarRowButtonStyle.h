#pragma once

#include "CorvelleAppUI/Support/ButtonStyle.h"

namespace corvelle {

// The rows of the tray panel: the label padded 10 by 6 and stretched to the full width (all of
// it takes clicks), a rounded highlight of Theme.ink at 0.06 while hovered, 0.7 opacity while
// pressed and 0.45 disabled. The keyboard focus shows the same highlight, as a menu does.
class MenuBarRowButtonStyle : public ButtonStyle {
public:
    // The highlight's opacity of Theme.ink (0 to 0.06), from the animated hover and the focus.
    static double highlightOpacity(bool enabled, double hover, double focus);
    static double opacity(bool enabled, bool pressed);

    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override;
    bool stretchesHorizontally() const override { return true; }
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override;
    Curve hoverCurve() const override { return Curve::easeOut(0.12); }
    Curve pressCurve() const override { return Curve::linear(0); }

    // The label's defaults: 13 pt, the primary label colour.
    static ButtonLabel::Defaults defaults(Appearance appearance);
};

} // namespace corvelle
