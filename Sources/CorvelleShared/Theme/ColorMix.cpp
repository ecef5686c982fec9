/*
 * Blends two colours linearly, each channel on its own: red 0.2 towards 0.6 at 0.25 gives 0.3.
 */
#include "CorvelleShared/Theme/ColorMix.h"

#include <algorithm>

namespace corvelle::Theme {

QColor mix(const QColor& a, const QColor& b, double t) {
    // Stops at the end colours, so 1.5 gives b.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace corvelle::Theme
