#pragma once

#include <QColor>

namespace corvelle {

// Colour mixing in the OKLab perceptual colour space, where equal steps look equally large:
// "mixed with black by 0.1" darkens a colour the way the eye expects, keeping its hue.
namespace OKLab {

// `color` moved towards `other` by `amount` (0 gives `color`, 1 gives `other`), the opacity
// interpolated linearly. Both are read as sRGB; the result is sRGB, clamped into its gamut.
QColor mix(const QColor& color, const QColor& other, double amount);

} // namespace OKLab
} // namespace corvelle
