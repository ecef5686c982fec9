#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"

#include "CorvelleUIKit/RasterBands.h"

#include <QConicalGradient>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvelle::OnboardingShimmerRing {

namespace {

QColor faintOf(const QColor& accent) {
    QColor faint = accent;
    faint.setAlphaF(accent.alphaF() * 0.05f);
    return faint;
}

void paintStraight(QPainter& painter, const QRectF& rect, double lineWidth, double degrees,
                   Appearance appearance) {
    const QColor accent = Theme::accent().resolved(appearance);
    const QColor faint = faintOf(accent);
    // Qt's conical gradient runs counter-clockwise; reversed stops make it run clockwise.
    QConicalGradient gradient(rect.center(), -degrees);
    gradient.setColorAt(0, faint);
    gradient.setColorAt(0.5, accent);
    gradient.setColorAt(1, faint);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(gradient), lineWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = lineWidth / 2;
    painter.drawEllipse(rect.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

// The gradient's colour, premultiplied, at `t` of the way round (0 and 1 faint, ½ the accent).
QRgb colourAt(double t, const QColor& accent, const QColor& faint) {
    const double k = 1 - std::abs(2 * t - 1);
    auto mix = [&](double a, double b) { return a + (b - a) * k; };
    return qPremultiply(qRgba(int(std::lround(mix(faint.red(), accent.red()))),
                              int(std::lround(mix(faint.green(), accent.green()))),
                              int(std::lround(mix(faint.blue(), accent.blue()))),
                              int(std::lround(mix(faint.alpha(), accent.alpha())))));
}

// atan2 within 1e-5 of a radian (a polynomial on the first octant): the library's is exact to the
// last bit and many times slower, for a table of 256 colours.
double quickAtan2(double y, double x) {
    const double ax = std::abs(x), ay = std::abs(y);
    const double larger = std::max(ax, ay);
    if (larger == 0)
        return 0;
    const double a = std::min(ax, ay) / larger, s = a * a;
    double r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    if (ay > ax)
        r = std::numbers::pi / 2 - r;
    if (x < 0)
        r = std::numbers::pi - r;
    return y < 0 ? -r : r;
}

} // namespace

double angle(Clock::TimePoint now, bool still) {
    if (still)
        return 40;
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::fmod(seconds * 300, 360);
}

void paint(QPainter& painter, const QRectF& rect, double lineWidth, Clock::TimePoint now, bool still,
           Appearance appearance) {
    const double degrees = angle(now, still);
    const QTransform device = painter.deviceTransform();
    if (still || device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0) {
        paintStraight(painter, rect, lineWidth, degrees, appearance);
        return;
    }
    // Turning, the ring is drawn through a picture on the device's pixels: its shape filled in
    // white (an opaque fill, which the raster engine blends on this thread) and coloured pixel by
    // pixel as the gradient would, then blended whole. Stroked with the gradient straight, every
    // frame's ring is a translucent fill that the engine hands to its thread pool.
    std::optional<DevicePicture> ring =
        paintOnDevicePixels(painter, rect.adjusted(-1, -1, 1, 1), [&](QPainter& mask) {
            mask.setRenderHint(QPainter::Antialiasing);
            mask.setPen(QPen(Qt::white, lineWidth));
            mask.setBrush(Qt::NoBrush);
            const double inset = lineWidth / 2;
            mask.drawEllipse(rect.adjusted(inset, inset, -inset, -inset));
        });
    if (!ring)
        return;
    const QColor accent = Theme::accent().resolved(appearance);
    const QColor faint = faintOf(accent);
    // Main thread only, like the scenes.
    static std::array<QRgb, 256> table;
    static QRgb tableFor[2] = {0, 0};
    if (tableFor[0] != accent.rgba() || tableFor[1] != faint.rgba()) {
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = colourAt(double(i) / (table.size() - 1), accent, faint);
        tableFor[0] = accent.rgba();
        tableFor[1] = faint.rgba();
    }
    // As Qt's conical gradient: the angle of each pixel's centre from the ring's, counter-clockwise
    // from the start, the stops reversed.
    const QPointF centre = device.map(rect.center()) - QPointF(ring->origin);
    const double start = -degrees * std::numbers::pi / 180;
    for (int y = 0; y < ring->image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(ring->image.scanLine(y));
        for (int x = 0; x < ring->image.width(); ++x) {
            const int coverage = qAlpha(row[x]);
            if (coverage == 0)
                continue;
            const double turn = quickAtan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) + start;
            double t = 1 - turn / (2 * std::numbers::pi);
            t -= std::floor(t);
            const QRgb colour = table[std::size_t(t * (table.size() - 1) + 0.5)];
            auto scaled = [&](int channel) { return (channel * coverage + 127) / 255; };
            row[x] = qRgba(scaled(qRed(colour)), scaled(qGreen(colour)), scaled(qBlue(colour)),
                           scaled(qAlpha(colour)));
        }
    }
    drawImageInBands(painter, ring->target, ring->image);
}

} // namespace corvelle::OnboardingShimmerRing
