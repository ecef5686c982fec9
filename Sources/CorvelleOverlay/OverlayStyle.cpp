#include "CorvelleOverlay/OverlayStyle.h"

#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <tuple>

namespace corvelle {

namespace OverlayStyle {

QColor primaryFill(Appearance appearance, double opacity) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, float(opacity))
                                          : QColor::fromRgbF(0, 0, 0, float(opacity));
}

QColor primaryLabel(Appearance appearance) {
    return EnvironmentValues::primaryLabel(appearance);
}

QColor secondaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.55f)
                                          : QColor::fromRgbF(0, 0, 0, 0.5f);
}

QColor tertiaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.25f)
                                          : QColor::fromRgbF(0, 0, 0, 0.26f);
}

} // namespace OverlayStyle

// MARK: MarkGlyph

QSizeF MarkGlyph::size(double height) {
    return BrandMark().sizeThatFits({std::nullopt, height});
}

void MarkGlyph::paint(QPainter& painter, QPointF origin, double height, const QColor& color, double opacity) {
    if (opacity <= 0)
        return;
    const QRectF rect(origin, size(height));
    const QPainterPath path = BrandMark().path(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(path, color);
    QPen pen(color, 0.03 * height, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
    painter.restore();
}

void MarkGlyph::setPulsing(bool pulsing, Clock::TimePoint now, bool snapshot) {
    if (snapshot) {
        pulsing_ = false;
        settle_.set(1);
        started_ = true;
        return;
    }
    if (started_ && pulsing == pulsing_)
        return;
    const double current = opacity(now);
    started_ = true;
    pulsing_ = pulsing;
    if (pulsing) {
        since_ = now;
    } else {
        settle_.set(current);
        settle_.animate(1, Curve::easeOut(0.2), now);
    }
}

double MarkGlyph::opacity(Clock::TimePoint now) const {
    if (pulsing_) {
        const double p = Repeating{Curve::easeInOut(0.8), -1, true}.progress(secondsBetween(since_, now));
        return 1 - 0.6 * p;
    }
    return settle_.value(now);
}

bool MarkGlyph::isAnimating(Clock::TimePoint now) const {
    return pulsing_ || settle_.isAnimating(now);
}

// MARK: Keycap

namespace Keycap {
QSizeF size(const QString& label) {
    const QFontMetricsF metrics(Drawing::font(10, QFont::Medium));
    return {std::ceil(metrics.horizontalAdvance(label)) + 9, std::ceil(metrics.height()) + 3};
}

void paint(QPainter& painter, const QRectF& rect, const QString& label, bool onBrand, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Drawing::roundedRect(rect, 4), onBrand ? QColor::fromRgbF(1, 1, 1, 0.22f)
                                                            : OverlayStyle::primaryFill(appearance, 0.07));
    painter.setFont(Drawing::font(10, QFont::Medium));
    painter.setPen(onBrand ? QColor::fromRgbF(1, 1, 1, 0.92f) : OverlayStyle::secondaryLabel(appearance));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}
} // namespace Keycap

// MARK: PressableStyle

void PressableStyle::setPressed(bool pressed, Clock::TimePoint now) {
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    scale_.animate(pressed ? pressedScale_ : 1, Curve::springy(Theme::snappy), now);
}

// MARK: Shimmer

namespace Shimmer {
double bandWidth(double width) {
    return std::max(0.45 * width, 80.0);
}

double bandOffset(double width, double travel) {
    const double b = bandWidth(width);
    return (2 * b + width) * travel - b;
}

double travel(double elapsed, bool reduceMotion, bool snapshot) {
    if (snapshot)
        return 0.42;
    if (reduceMotion)
        return 0.5;
    return Repeating{Curve::linear(1.7), -1, false}.progress(elapsed);
}

namespace {
// The band's gradient: transparent, the accent at 0.75 from a third to two thirds, transparent,
// slanted from (left, 0.35 height) to (right, 0.65 height).
QLinearGradient bandGradient(const QRectF& band, Appearance appearance) {
    QLinearGradient gradient(band.left(), band.top() + 0.35 * band.height(), band.right(),
                             band.top() + 0.65 * band.height());
    const QColor accent = Theme::accent().resolved(appearance);
    gradient.setColorAt(0, Drawing::withAlpha(accent, 0));
    gradient.setColorAt(1.0 / 3, Drawing::withAlpha(accent, 0.75));
    gradient.setColorAt(2.0 / 3, Drawing::withAlpha(accent, 0.75));
    gradient.setColorAt(1, Drawing::withAlpha(accent, 0));
    return gradient;
}

// The band over content of `size` points at `scale` pixels a point, its left edge on the picture's
// first column: kept from frame to frame, since the band only moves (the last one only: a body's
// well changes its height with its text).
const QImage& bandPicture(QSizeF size, double scale, Appearance appearance) {
    static QImage kept;
    static std::tuple<QSizeF, double, Appearance> keptFor;
    const std::tuple<QSizeF, double, Appearance> key{size, scale, appearance};
    if (!kept.isNull() && keptFor == key)
        return kept;
    keptFor = key;
    const QRectF band(0, 0, bandWidth(size.width()), size.height());
    kept = QImage(QSize(int(std::ceil(band.width() * scale)), int(std::ceil(band.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    kept.setDevicePixelRatio(scale);
    kept.fill(Qt::transparent);
    QPainter p(&kept);
    fillRectInBands(p, band, bandGradient(band, appearance));
    return kept;
}

// `source` drawn onto `target` in source-atop composition at `opacity`, its column `column` on the
// target's first, as the raster engine composes them. Most of a text's pixels are clear, which
// source-atop leaves clear: they are passed over, which the engine's own loop does not do.
void sourceAtop(QImage& target, const QImage& source, int column, double opacity) {
    const uint constAlpha = uint(std::lround(opacity * 255));
    // Each channel of x times a plus y times b, over 255, rounded as the raster engine rounds.
    auto interpolate = [](uint x, uint a, uint y, uint b) {
        uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
        t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
        t &= 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
        x &= 0xff00ff00;
        return x | t;
    };
    auto byteMul = [](uint x, uint a) {
        uint t = (x & 0xff00ff) * a;
        t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
        t &= 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
        x &= 0xff00ff00;
        return x | t;
    };
    const int from = std::max(0, -column), to = std::min(target.width(), source.width() - column);
    const int rows = std::min(target.height(), source.height());
    for (int y = 0; y < rows; ++y) {
        auto* d = reinterpret_cast<uint*>(target.scanLine(y));
        const auto* s = reinterpret_cast<const uint*>(source.constScanLine(y)) + column;
        int x = from;
#ifdef __SSE2__
        // Four pixels at a time, channel by channel in 16 bits: the same sums and rounding as the
        // loop below (a clear pixel comes out clear), which finishes the row.
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
        const __m128i constant = _mm_set1_epi16(short(constAlpha));
        auto overFull = [&](__m128i t) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        auto alphas = [](__m128i pixels) {
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)),
                                       _MM_SHUFFLE(3, 3, 3, 3));
        };
        auto atop = [&](__m128i dst, __m128i src) {
            if (constAlpha != 255)
                src = overFull(_mm_mullo_epi16(src, constant));
            return overFull(_mm_add_epi16(_mm_mullo_epi16(src, alphas(dst)),
                                          _mm_mullo_epi16(dst, _mm_sub_epi16(full, alphas(src)))));
        };
        for (; x + 4 <= to; x += 4) {
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(dst, zero)) == 0xffff)
                continue;
            const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const __m128i low = atop(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
            const __m128i high = atop(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < to; ++x) {
            const uint dst = d[x];
            if (dst == 0)
                continue;
            const uint src = constAlpha == 255 ? s[x] : byteMul(s[x], constAlpha);
            d[x] = interpolate(src, qAlpha(dst), dst, 255 - qAlpha(src));
        }
    }
}
} // namespace

void apply(QImage& layer, double travel, bool reduceMotion, Appearance appearance) {
    const double scale = layer.devicePixelRatio();
    const double width = layer.width() / scale, height = layer.height() / scale;
    const QRectF band(bandOffset(width, travel), 0, bandWidth(width), height);
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity(reduceMotion ? 0.35 : 1);
    // A fill this tall would wait for the raster engine's thread pool on every frame.
    fillRectInBands(p, band, bandGradient(band, appearance));
}

QRect bandPixels(QSize pixels, double scale, double travel) {
    const double width = pixels.width() / scale;
    const int left = int(std::lround(bandOffset(width, travel) * scale));
    return QRect(left, 0, int(std::ceil(bandWidth(width) * scale)), pixels.height()) &
           QRect(QPoint(), pixels);
}

void prepare(const QImage& layer, Appearance appearance) {
    const double scale = layer.devicePixelRatio();
    (void)bandPicture(QSizeF(layer.size()) / scale, scale, appearance);
}

void paint(QPainter& painter, QPointF at, const QImage& layer, double travel, bool reduceMotion,
           Appearance appearance) {
    const double scale = layer.devicePixelRatio();
    const QSizeF size = QSizeF(layer.size()) / scale;
    const QRect band = bandPixels(layer.size(), scale, travel);
    if (band.isEmpty()) {
        drawImageInBands(painter, at, layer);
        return;
    }
    // Only the band's pixels are copied and take the band's picture, kept from frame to frame
    // (on whole pixels: a gradient filled anew costs several times its blend).
    QImage piece = layer.copy(band);
    piece.setDevicePixelRatio(scale);
    const int left = int(std::lround(bandOffset(size.width(), travel) * scale));
    sourceAtop(piece, bandPicture(size, scale, appearance), band.left() - left, reduceMotion ? 0.35 : 1);
    const double height = size.height();
    if (band.left() > 0)
        drawImageInBands(painter, QRectF(at, QSizeF(band.left() / scale, height)), layer,
                         QRectF(0, 0, band.left(), layer.height()));
    drawImageInBands(painter, at + QPointF(band.left() / scale, 0), piece);
    if (band.right() + 1 < layer.width())
        drawImageInBands(painter,
                         QRectF(at.x() + (band.right() + 1) / scale, at.y(),
                                (layer.width() - band.right() - 1) / scale, height),
                         layer,
                         QRectF(band.right() + 1, 0, layer.width() - band.right() - 1, layer.height()));
}
} // namespace Shimmer

// MARK: VisualEffectBackground

namespace VisualEffectBackground {
int capInset(double cornerRadius) {
    return int(std::ceil(cornerRadius * 1.6));
}

int maskSide(double cornerRadius) {
    return 2 * capInset(cornerRadius) + 1;
}

void paint(QPainter& painter, const QPainterPath& shape, Appearance appearance) {
    // The popover material's tint, translucent: what shows through is not blurred.
    const QColor tint = appearance == Appearance::dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f, 0.94f)
                                                       : QColor::fromRgbF(0.975f, 0.975f, 0.98f, 0.94f);
    painter.fillPath(shape, tint);
}
} // namespace VisualEffectBackground

} // namespace corvelle
