#pragma once

#include "CorvelleAppUI/Support/PaintedControl.h"

namespace corvelle {

// The kit's switch: the value shown, the knob's travel towards it on the switch's spring (snapped
// where changes do not animate), a label screen readers meet as the name of a check box that can
// be toggled or pressed, and its drawing, configured by a Style. What a press does is the
// switch's own (ToggleSwitch flips, OnboardingSwitch reports the wish).
class SwitchControl : public PaintedControl {
    Q_OBJECT
public:
    // How a switch looks: a capsule track that cross-fades from a faint Theme.ink to `on` as the
    // round knob travels, drawn at half opacity while disabled.
    struct Look {
        AdaptiveColor on;
        // Theme.ink's opacity on the off track, in the light and in the dark appearance.
        double offInkLight = 0.14;
        double offInkDark = 0.22;
        // Above 0: a 1-point inner border of Theme.ink at this opacity, fading out as it turns on.
        double border = 0;
        // Black laid over the track at this opacity while fully pressed.
        double pressDarkening = 0;
        double knobInset = 2;
        QColor knobShadow = QColor::fromRgbF(0, 0, 0, 0.3f);
        double knobShadowRadius = 2;
        QPointF knobShadowOffset{0, 0.5};
        AdaptiveColor knob{Qt::white, Qt::white};

        // The off track's colour.
        QColor off(Appearance appearance) const;
    };
    struct Style {
        QSizeF trackSize;
        // The track centred across the widget, or at its leading edge.
        bool centred = false;
        Look look;
    };

    // Draws a switch's track and knob into `track`, the knob `position` of the way from off (0)
    // to on (1), `press` of the way pressed.
    static void paint(QPainter& painter, const QRectF& track, double position, double press, const Look& look,
                      Appearance appearance);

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

    const Style& style() const { return style_; }
    void setStyle(Style style);
    QSize sizeHint() const override;

protected:
    SwitchControl(QString label, Spring spring, Style style, QWidget* parent);

    // Where the track lies in the widget.
    QRectF track() const;
    void paint(QPainter& painter, Clock::TimePoint now) override;
    std::optional<FocusRing> focusRing() const override;
    bool isAnimating(Clock::TimePoint now) const override;

private:
    QString label_;
    Spring spring_;
    Style style_;
    bool on_ = false;
    AnimatedValue position_{0};
};

} // namespace corvelle
