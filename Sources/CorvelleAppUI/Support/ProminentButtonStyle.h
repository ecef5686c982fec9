#pragma once

#include "CorvelleAppUI/Support/ButtonStyle.h"
#include "CorvelleAppUI/Support/ControlSize.h"

namespace corvelle {

// The platform's bordered, prominent push button: a rounded rectangle filled with a tint, a
// white label, darker while pressed, 0.5 opacity disabled, and the focus ring around it.
class ProminentButtonStyle : public ButtonStyle {
public:
    explicit ProminentButtonStyle(AdaptiveColor tint, ControlSize size = ControlSize::regular)
        : tint_(std::move(tint)), size_(size) {}

    struct Metrics {
        double fontSize;
        double horizontalPadding;
        double height;
        double cornerRadius;
    };
    static Metrics metrics(ControlSize size);
    // The tint, mixed with black by 0.15 in OKLab while pressed.
    static QColor fill(const QColor& tint, double press);

    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override;
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override;
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override;

private:
    ButtonLabel::Defaults defaults(Appearance appearance) const;

    AdaptiveColor tint_;
    ControlSize size_;
};

} // namespace corvelle
