/*
 * Measures and draws a filled button from one table of metrics, chosen by the stored control size.
 * Measuring, painting and the focus ring each read that table, so the reported height matches the
 * drawn body and the ring follows it. The label gets the same defaults when it is measured and
 * when it is painted, apart from the animation flag that paint adds.
 */
#include "CorvelleAppUI/Support/ProminentButtonStyle.h"

#include "CorvelleShared/Theme/OKLab.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <algorithm>

namespace corvelle {

ProminentButtonStyle::Metrics ProminentButtonStyle::metrics(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return {9, 6, 16, 4};
    case ControlSize::small:
        return {11, 8, 20, 5};
    case ControlSize::regular:
        return {13, 10, 24, 6};
    case ControlSize::large:
        return {13, 12, 30, 7};
    }
    return {13, 10, 24, 6};
}

QColor ProminentButtonStyle::fill(const QColor& tint, double press) {
    // The clamp keeps a press beyond 0 to 1 from over-mixing; a press of 0.5 mixes in 0.075 of
    // black.
    return OKLab::mix(tint, Qt::black, 0.15 * std::clamp(press, 0.0, 1.0));
}

ButtonLabel::Defaults ProminentButtonStyle::defaults(Appearance appearance) const {
    ButtonLabel::Defaults defaults;
    defaults.size = metrics(size_).fontSize;
    defaults.weight = QFont::Medium;
    defaults.color = Qt::white;
    defaults.appearance = appearance;
    return defaults;
}

QSizeF ProminentButtonStyle::sizeThatFits(const ButtonLabel& label, Appearance appearance) const {
    const Metrics m = metrics(size_);
    return {label.naturalSize(defaults(appearance)).width() + 2 * m.horizontalPadding, m.height};
}

void ProminentButtonStyle::paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
                                 const ButtonStyleState& state) const {
    const Metrics m = metrics(size_);
    // The body keeps its metric height and centres in the bounds: in bounds 40 tall, a regular
    // body runs from 8 to 32. focusRing repeats this rectangle and must change with it.
    const QRectF body(bounds.left(), bounds.center().y() - m.height / 2, bounds.width(), m.height);
    painter.save();
    painter.setOpacity(painter.opacity() * (state.enabled ? 1 : 0.5));
    painter.fillPath(Drawing::roundedRect(body, m.cornerRadius),
                     fill(tint_.resolved(state.appearance), state.enabled ? state.press : 0));
    ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
    labelDefaults.animates = state.animates;
    label.paint(painter, body.adjusted(m.horizontalPadding, 0, -m.horizontalPadding, 0), labelDefaults,
                state.now);
    painter.restore();
}

std::optional<FocusRing> ProminentButtonStyle::focusRing(const QRectF& bounds, Appearance appearance) const {
    const Metrics m = metrics(size_);
    const QRectF body(bounds.left(), bounds.center().y() - m.height / 2, bounds.width(), m.height);
    // Outset and radius grow by the same 3.5, keeping the corners concentric: a regular radius of
    // 6 becomes 9.5.
    return FocusRing::accent(Drawing::roundedRect(body.adjusted(-3.5, -3.5, 3.5, 3.5), m.cornerRadius + 3.5),
                             appearance);
}

} // namespace corvelle
