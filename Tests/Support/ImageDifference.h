#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace corvelle::testing {

// The largest difference of a red, green or blue level between two pictures of one size: how far
// a picture made another way strays from the one it stands for.
inline int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace corvelle::testing
