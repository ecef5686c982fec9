#pragma once

#include <QColor>

namespace corvelle::Theme {

// The one colour mix of the painted views: `a` moved towards `b` by `t` (clamped to 0...1),
// component by component in sRGB, the opacity included. What a view cross-fades between two
// looks with; a colour derived from another by a perceptual step uses OKLab::mix instead.
QColor mix(const QColor& a, const QColor& b, double t);

} // namespace corvelle::Theme
