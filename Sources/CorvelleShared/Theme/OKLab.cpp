/*
 * Mixes two colours in OKLab, where equal steps look roughly equal to the eye. Each colour is made
 * linear, taken to cone-like responses and then to lightness and two colour axes; the mix is
 * interpolated there and brought back by the inverse steps.
 */
#include "CorvelleShared/Theme/OKLab.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvelle::OKLab {

namespace {

using Triple = std::array<double, 3>;

double toLinear(double c) {
    // The sRGB curve is a straight line near black and a power above it.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c) {
    // A mix can leave the sRGB range, and a negative base with a fractional exponent would give
    // NaN.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// The published sRGB-linear ↔ OKLab matrices (Björn Ottosson, 2020).
Triple toLab(const QColor& color) {
    // The colour may be stored in another model, such as HSV.
    const QColor rgb = color.toRgb();
    const double r = toLinear(rgb.redF()), g = toLinear(rgb.greenF()), b = toLinear(rgb.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromLab(const Triple& lab, double alpha) {
    // Cubing undoes the cube root taken in toLab.
    const double l = std::pow(lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2], 3);
    const double m = std::pow(lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2], 3);
    const double s = std::pow(lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2], 3);
    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    return QColor::fromRgbF(float(fromLinear(r)), float(fromLinear(g)), float(fromLinear(b)),
                            float(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

QColor mix(const QColor& color, const QColor& other, double amount) {
    const Triple a = toLab(color), b = toLab(other);
    Triple mixed;
    for (size_t k = 0; k < 3; ++k)
        mixed[k] = a[k] + (b[k] - a[k]) * amount;
    // Opacity is interpolated outside OKLab: 1 towards 0.5 at 0.5 gives 0.75. The amount itself
    // isn't clamped; the channels and the opacity are, in fromLab.
    return fromLab(mixed, color.alphaF() + (other.alphaF() - color.alphaF()) * amount);
}

} // namespace corvelle::OKLab
