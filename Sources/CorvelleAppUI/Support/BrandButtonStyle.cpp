/*
 * Computes the sizes, colours and drawing of capsule buttons and of plain link buttons. For the
 * capsule, measuring, painting, hit area and focus ring take their height from the same metrics,
 * so these have to change together. Hover and press arrive as amounts from 0 to 1: the capsule
 * blends between three fixed fills and shrinks a little, while a link only fades its label.
 * Painting changes no member, and the painter is restored afterwards.
 */
#include "CorvelleAppUI/Support/BrandButtonStyle.h"

#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/OKLab.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <algorithm>

namespace corvelle {

namespace {

QColor at(const AdaptiveColor& color, Appearance appearance, double opacity) {
    return Drawing::withAlpha(color.resolved(appearance), opacity);
}

QPainterPath capsule(const QRectF& rect) {
    return Drawing::capsule(rect);
}

} // namespace

BrandButtonMetrics BrandButtonMetrics::of(BrandButtonSize size) {
    switch (size) {
    case BrandButtonSize::regular:
        return {12.5, 13, 28};
    case BrandButtonSize::large:
        return {13.5, 16, 34};
    case BrandButtonSize::extraLarge:
        return {16, 28, 46};
    }
    return {12.5, 13, 28};
}

// Gives the index that fill() takes: 0 at rest, 1 hovered, 2 pressed. Disabled wins over both
// others, and pressed wins over hovered.
int BrandButtonStyle::interactionIndex(bool enabled, bool hovered, bool pressed) {
    if (!enabled)
        return 0;
    if (pressed)
        return 2;
    return hovered ? 1 : 0;
}

QColor BrandButtonStyle::fill(BrandButtonKind kind, Appearance appearance, int index) {
    // Keeps the table reads below in bounds: an index of 5 reads the last entry.
    index = std::clamp(index, 0, 2);
    const bool dark = appearance == Appearance::dark;
    switch (kind) {
    case BrandButtonKind::primary: {
        // The primary fill gets darker by mixing in black, while the other two kinds keep their
        // colour and raise its opacity, so what lies behind them shows through.
        static constexpr double towardsBlack[] = {0, 0.1, 0.2};
        return OKLab::mix(Theme::accent().resolved(appearance), Qt::black, towardsBlack[index]);
    }
    case BrandButtonKind::secondary: {
        static constexpr double darkOpacity[] = {0.07, 0.12, 0.17};
        static constexpr double lightOpacity[] = {0.045, 0.085, 0.13};
        return at(Theme::ink(), appearance, dark ? darkOpacity[index] : lightOpacity[index]);
    }
    case BrandButtonKind::destructive: {
        static constexpr double darkOpacity[] = {0.1, 0.16, 0.22};
        static constexpr double lightOpacity[] = {0.06, 0.11, 0.16};
        return at(Theme::del(), appearance, dark ? darkOpacity[index] : lightOpacity[index]);
    }
    }
    return {};
}

// Hover is blended first and the result is then pulled towards the pressed fill. Hover 1 with
// press 0.5 lies halfway between fills 1 and 2, and at press 1 the hover amount no longer matters.
// Both amounts are clamped, so one outside the range cannot overshoot the fills.
QColor BrandButtonStyle::fill(BrandButtonKind kind, Appearance appearance, double hover, double press) {
    const QColor hovered =
        Theme::mix(fill(kind, appearance, 0), fill(kind, appearance, 1), std::clamp(hover, 0.0, 1.0));
    return Theme::mix(hovered, fill(kind, appearance, 2), std::clamp(press, 0.0, 1.0));
}

QColor BrandButtonStyle::outline(BrandButtonKind kind, Appearance appearance) {
    switch (kind) {
    case BrandButtonKind::primary:
        // paint() strokes the outline for every kind; a transparent one leaves nothing to see.
        return Qt::transparent;
    case BrandButtonKind::secondary:
        return at(Theme::ink(), appearance, appearance == Appearance::dark ? 0.16 : 0.14);
    case BrandButtonKind::destructive:
        return at(Theme::del(), appearance, 0.3);
    }
    return Qt::transparent;
}

QColor BrandButtonStyle::labelColor(BrandButtonKind kind, Appearance appearance) {
    switch (kind) {
    case BrandButtonKind::primary:
        return Qt::white;
    case BrandButtonKind::secondary:
        return Theme::ink().resolved(appearance);
    case BrandButtonKind::destructive:
        return Theme::del().resolved(appearance);
    }
    return Qt::white;
}

double BrandButtonStyle::scale(bool enabled, double press) {
    // A full press shrinks the button to 0.97, so a capsule 100 wide is drawn 97 wide. A disabled
    // button keeps its size whatever the press amount.
    return enabled ? 1 - 0.03 * std::clamp(press, 0.0, 1.0) : 1;
}

double BrandButtonStyle::opacity(bool enabled) {
    return enabled ? 1 : 0.45;
}

// Used for measuring and for painting alike; if the two differed in font size or weight, the label
// would no longer fit the width asked for it.
ButtonLabel::Defaults BrandButtonStyle::defaults(Appearance appearance) const {
    ButtonLabel::Defaults defaults;
    defaults.size = BrandButtonMetrics::of(size_).fontSize;
    defaults.weight = kind_ == BrandButtonKind::primary ? QFont::DemiBold : QFont::Medium;
    defaults.color = labelColor(kind_, appearance);
    defaults.appearance = appearance;
    return defaults;
}

QSizeF BrandButtonStyle::sizeThatFits(const ButtonLabel& label, Appearance appearance) const {
    const BrandButtonMetrics metrics = BrandButtonMetrics::of(size_);
    // The padding added here is what paint() takes off again on each side. The height is fixed by
    // the size, however tall the label is.
    return {label.naturalSize(defaults(appearance)).width() + 2 * metrics.horizontalPadding, metrics.height};
}

void BrandButtonStyle::paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
                             const ButtonStyleState& state) const {
    const BrandButtonMetrics metrics = BrandButtonMetrics::of(size_);
    // The capsule is the size's height, centred when the button was given more.
    const QRectF body(bounds.left(), bounds.center().y() - metrics.height / 2, bounds.width(),
                      metrics.height);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity(state.enabled));
    const double s = scale(state.enabled, state.press);
    // Moves the capsule's centre to the origin, scales and moves it back, so that it shrinks
    // around its own middle; scaling alone would also shift it towards the painter's origin.
    painter.translate(body.center());
    painter.scale(s, s);
    painter.translate(-body.center());

    const QPainterPath shape = capsule(body);
    // A button disabled in the middle of a hover or press may still carry amounts above 0; it is
    // drawn with the resting fill at once.
    const double hover = state.enabled ? state.hover : 0;
    const double press = state.enabled ? state.press : 0;
    painter.fillPath(shape, fill(kind_, state.appearance, hover, press));
    // Comes after the fill, which would otherwise cover it. The press scale applies to it as well.
    Drawing::strokeInside(painter, shape, outline(kind_, state.appearance), 1);

    ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
    labelDefaults.animates = state.animates;
    label.paint(painter, body.adjusted(metrics.horizontalPadding, 0, -metrics.horizontalPadding, 0),
                labelDefaults, state.now);
    painter.restore();
}

// The same capsule as the body in paint(), but without the press scale, so the area does not
// shrink away from a pointer near its edge during a press. Extra height given to the button is
// outside it.
QPainterPath BrandButtonStyle::hitArea(const QRectF& bounds) const {
    const double height = BrandButtonMetrics::of(size_).height;
    return capsule(QRectF(bounds.left(), bounds.center().y() - height / 2, bounds.width(), height));
}

std::optional<FocusRing> BrandButtonStyle::focusRing(const QRectF& bounds, Appearance appearance) const {
    const double height = BrandButtonMetrics::of(size_).height;
    const QRectF body(bounds.left(), bounds.center().y() - height / 2, bounds.width(), height);
    // Grown by 3.5 on each side, the ring is 7 taller than the body and keeps its capsule ends.
    return FocusRing::accent(capsule(body.adjusted(-3.5, -3.5, 3.5, 3.5)), appearance);
}

double BrandLinkButtonStyle::opacity(bool enabled, double hover, double press) {
    if (!enabled)
        return 0.45;
    // Goes from 1 at rest to 0.78 when hovered, and from there towards 0.55 as the press grows.
    // Hover 1 with press 0.5 gives 0.78 - 0.23 * 0.5 = 0.665; a full press gives 0.55 with or
    // without hover.
    const double hovered = 1 + (0.78 - 1) * std::clamp(hover, 0.0, 1.0);
    return hovered + (0.55 - hovered) * std::clamp(press, 0.0, 1.0);
}

ButtonLabel::Defaults BrandLinkButtonStyle::defaults(Appearance appearance) const {
    ButtonLabel::Defaults defaults;
    defaults.size = BrandButtonMetrics::of(size_).fontSize;
    defaults.weight = QFont::Medium;
    defaults.color = Theme::accentText().resolved(appearance);
    defaults.appearance = appearance;
    return defaults;
}

// A link has no padding and no fixed height: it takes just its label's size, and only the font
// size comes from the metrics.
QSizeF BrandLinkButtonStyle::sizeThatFits(const ButtonLabel& label, Appearance appearance) const {
    return label.naturalSize(defaults(appearance));
}

void BrandLinkButtonStyle::paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
                                 const ButtonStyleState& state) const {
    painter.save();
    // The whole feedback of a link is this opacity, which multiplies the one already set on the
    // painter; the label's colour stays the same.
    painter.setOpacity(painter.opacity() * opacity(state.enabled, state.hover, state.press));
    ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
    labelDefaults.animates = state.animates;
    label.paint(painter, bounds, labelDefaults, state.now);
    painter.restore();
}

std::optional<FocusRing> BrandLinkButtonStyle::focusRing(const QRectF& bounds, Appearance appearance) const {
    // There is no capsule to follow here, so the ring is a rounded rectangle 4 outside the label's
    // bounds.
    return FocusRing::accent(Drawing::roundedRect(bounds.adjusted(-4, -4, 4, 4), 6), appearance);
}

} // namespace corvelle
