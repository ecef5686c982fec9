/*
 * Measures and paints a label as a menu-like row. The static helpers turn the interaction state
 * into two separate opacities, one for the highlight alone and one for the whole row, and both
 * measuring and painting take their label defaults from one place so that the sizes agree.
 */
#include "CorvelleAppUI/Support/MenuBarRowButtonStyle.h"

#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/Environment.h"

#include <QPainter>
#include <algorithm>

namespace corvelle {

namespace {
constexpr double paddingX = 10, paddingY = 6;
} // namespace

// Hover and focus don't add up; the stronger one counts. Hover 0.5 without focus gives 0.03, and
// with full focus 0.06. The clamp holds amounts outside 0 to 1 within that range.
double MenuBarRowButtonStyle::highlightOpacity(bool enabled, double hover, double focus) {
    return enabled ? 0.06 * std::clamp(std::max(hover, focus), 0.0, 1.0) : 0;
}

// Pressed is tested first, so it wins over disabled.
double MenuBarRowButtonStyle::opacity(bool enabled, bool pressed) {
    if (pressed)
        return 0.7;
    return enabled ? 1 : 0.45;
}

ButtonLabel::Defaults MenuBarRowButtonStyle::defaults(Appearance appearance) {
    ButtonLabel::Defaults defaults;
    defaults.size = 13;
    defaults.weight = QFont::Normal;
    defaults.color = EnvironmentValues::primaryLabel(appearance);
    defaults.appearance = appearance;
    return defaults;
}

QSizeF MenuBarRowButtonStyle::sizeThatFits(const ButtonLabel& label, Appearance appearance) const {
    const QSizeF natural = label.naturalSize(defaults(appearance));
    return {natural.width() + 2 * paddingX, natural.height() + 2 * paddingY};
}

void MenuBarRowButtonStyle::paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
                                  const ButtonStyleState& state) const {
    painter.save();
    // Multiplied, so a dimming already set on the painter is kept.
    painter.setOpacity(painter.opacity() * opacity(state.enabled, state.pressed));
    const double highlight = highlightOpacity(state.enabled, state.hover, state.focus);
    if (highlight > 0)
        painter.fillPath(Drawing::roundedRect(bounds, 6),
                         Drawing::withAlpha(Theme::ink().resolved(state.appearance), highlight));
    ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
    labelDefaults.animates = state.animates;
    // The caller's label is const and may be aligned otherwise; a copy is forced to the leading
    // edge.
    ButtonLabel leading = label;
    leading.alignment = Qt::AlignLeft;
    leading.paint(painter, bounds.adjusted(paddingX, paddingY, -paddingX, -paddingY), labelDefaults,
                  state.now);
    painter.restore();
}

} // namespace corvelle
