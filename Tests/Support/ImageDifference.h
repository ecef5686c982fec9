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

// How far apart two frames of one size are where they differ most: the mean channel difference,
// over the `tile` × `tile` pixel square where it is largest, of the frames' colours averaged over
// squares an eighth as wide. A glyph drawn from a kept picture lands a fraction of a pixel off the
// one drawn straight, and soft edges blended from kept pictures stay a few steps off; a layer with
// the wrong text, scheme, place or blur is far off where it is drawn.
inline double largestTileDifference(const QImage& a, const QImage& b, int tile = 32) {
    const int cell = std::max(1, tile / 8);
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (int top = 0; top + tile <= first.height(); top += tile)
        for (int left = 0; left + tile <= first.width(); left += tile) {
            double sum = 0;
            for (int y0 = top; y0 < top + tile; y0 += cell)
                for (int x0 = left; x0 < left + tile; x0 += cell) {
                    int delta[3] = {0, 0, 0};
                    for (int y = y0; y < y0 + cell; ++y) {
                        const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
                        const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
                        for (int x = x0; x < x0 + cell; ++x) {
                            delta[0] += qRed(p[x]) - qRed(q[x]);
                            delta[1] += qGreen(p[x]) - qGreen(q[x]);
                            delta[2] += qBlue(p[x]) - qBlue(q[x]);
                        }
                    }
                    sum += std::abs(delta[0]) + std::abs(delta[1]) + std::abs(delta[2]);
                }
            worst = std::max(worst, sum / (3.0 * tile * tile));
        }
    return worst;
}

} // namespace corvelle::testing
