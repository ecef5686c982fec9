#pragma once

#include <QPainterPath>
#include <QStringView>

namespace corvelle {

// One vector outline of the brand, in outline units with the origin at the top left and
// y growing downwards.
struct BrandOutline {
    double width;
    double height;
    // The baseline's distance from the top of the box divided by the height.
    double baselineFraction;
    QPainterPath path;

    // `baseline` is in outline units from the top. The path text is space-separated
    // tokens: M x y, L x y, Q cx cy x y, C c1x c1y c2x c2y x y and Z, all absolute.
    BrandOutline(double width, double height, double baseline, QStringView pathText);

    // Other tokens are skipped, an operand that is not a number counts as 0, and a command
    // whose operands run past the end is dropped.
    static QPainterPath parse(QStringView pathText);
};

// The application's two outlines, each built on first use.
namespace BrandOutlines {
const BrandOutline& mark();
// Writes "Corvelle".
const BrandOutline& wordmark();
} // namespace BrandOutlines

} // namespace corvelle
