#pragma once

#include "CorvelleAppUI/Support/ButtonLabel.h"
#include "CorvelleAppUI/Support/PaintedControl.h"
#include "CorvelleUIKit/Motion.h"

#include <QPainterPath>
#include <QRectF>
#include <optional>

namespace corvelle {

// What a button style is told when it draws a button.
struct ButtonStyleState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    // The animated amounts (0 to 1) of the three interactions (PaintedControl).
    double hover = 0;
    double press = 0;
    double focus = 0;
    Appearance appearance = Appearance::light;
    Clock::TimePoint now{};
    // False in snapshots (and under reduce motion): nothing turns.
    bool animates = true;
};

// How a PaintedButton looks: its background, label colour and pressed state. A style is a small
// value; the button keeps its own copy. Its label can be any ButtonLabel.
class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;

    // The size the button takes for this label. A style that stretches fills the width it is
    // given; this is then its minimum.
    virtual QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const = 0;
    virtual bool stretchesHorizontally() const { return false; }
    virtual void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
                       const ButtonStyleState& state) const = 0;
    // Where presses count (the whole rectangle unless the style says otherwise).
    virtual QPainterPath hitArea(const QRectF& bounds) const;
    // The focus ring around `bounds`, or none.
    virtual std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const {
        (void)bounds;
        (void)appearance;
        return std::nullopt;
    }
    virtual Curve hoverCurve() const { return Curve::springy(Theme::snappy); }
    virtual Curve pressCurve() const { return Curve::springy(Theme::snappy); }
};

} // namespace corvelle
