#include "CorvelleUIKit/ScaledBlend.h"

#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#ifdef CORVELLE_AVX2_CODE
#include <immintrin.h>
#endif

namespace corvelle {

namespace {

constexpr int fixedScale = 1 << 16, halfPoint = 1 << 15;
// The engine samples a row in pieces of this many pixels, each from a sample point of its own.
constexpr int piecePixels = 2048;

// Two pixels mixed, `weight` 256ths of the second, each channel truncated.
quint32 mix(quint32 a, quint32 b, quint32 weight) {
    const quint32 keep = 256 - weight;
    const quint32 rb = (((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * keep + ((b >> 8) & 0xff00ff) * weight) & 0xff00ff00;
    return rb | ag;
}

// Each channel times `a` (of 255), rounded.
quint32 byteMul(quint32 x, quint32 a) {
    quint32 rb = (x & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
}

// x times a plus y times b (a + b = 255), rounded.
quint32 interpolate(quint32 x, quint32 a, quint32 y, quint32 b) {
    quint32 rb = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
}

// `sample` at `alpha` over (or instead of) `under`. The sum is the engine's: one 32-bit addition.
quint32 blend(quint32 under, quint32 sample, quint32 alpha, bool copies) {
    if (copies)
        return alpha == 255 ? sample : interpolate(sample, alpha, under, 255 - alpha);
    if (alpha != 255)
        sample = byteMul(sample, alpha);
    return sample + byteMul(under, (~sample) >> 24);
}

// Where one device row's pixels sample the mixed source row.
struct Taps {
    const int* left;
    const int* right;
    const quint32* weights;  // each weight in both halves of a word
    const int* groupStart;   // each four pixels': its first pixel's left sample
    const qint32* groupTaps; // and where the eight samples lie from it: four left, four right
};

void mixRowsPlain(quint32* out, const quint32* upper, const quint32* lower, int count, int weight) {
    for (int i = 0; i < count; ++i)
        out[i] = mix(upper[i], lower[i], quint32(weight));
}

void drawRowPlain(quint32* dest, const quint32* mixed, const Taps& taps, int from, int count, int alpha,
                  bool copies) {
    for (int k = from; k < count; ++k)
        dest[k] = blend(dest[k], mix(mixed[taps.left[k]], mixed[taps.right[k]], taps.weights[k] & 0xffff),
                        quint32(alpha), copies);
}

#ifdef CORVELLE_AVX2_CODE

// mix() on eight pixels of each, channels split into the low bytes of 16-bit lanes (rb) and their
// high bytes (ag), as the engine splits them.
__attribute__((target("avx2"))) inline __m256i mixAvx2(__m256i a, __m256i b, __m256i keep, __m256i weight,
                                                       __m256i mask) {
    const __m256i rb =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, mask), keep),
                                           _mm256_mullo_epi16(_mm256_and_si256(b, mask), weight)),
                          8);
    const __m256i ag =
        _mm256_andnot_si256(mask, _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), keep),
                                                   _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), weight)));
    return _mm256_or_si256(rb, ag);
}

// The rounding of byteMul() and interpolate() on sums in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i roundedBytes(__m256i rb, __m256i ag, __m256i mask,
                                                            __m256i half) {
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    ag = _mm256_andnot_si256(mask, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    return _mm256_or_si256(rb, ag);
}

__attribute__((target("avx2"))) inline __m256i byteMulAvx2(__m256i x, __m256i a, __m256i mask, __m256i half) {
    return roundedBytes(_mm256_mullo_epi16(_mm256_and_si256(x, mask), a),
                        _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), a), mask, half);
}

__attribute__((target("avx2"))) void mixRowsAvx2(quint32* out, const quint32* upper, const quint32* lower,
                                                 int count, int weight) {
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i w = _mm256_set1_epi16(short(weight)), keep = _mm256_set1_epi16(short(256 - weight));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixAvx2(a, b, keep, w, mask));
    }
    for (; i < count; ++i)
        out[i] = mix(upper[i], lower[i], quint32(weight));
}

// The eight samples of four pixels: their left ones, then their right ones.
__attribute__((target("avx2"))) inline __m256i groupSamples(const quint32* mixed, const Taps& taps,
                                                            int group) {
    return _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + taps.groupStart[group])),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.groupTaps + 8 * group)));
}

// Eight pixels at a time: each four's samples lie within eight pixels of the mixed row, taken with
// one load and one permutation. One loop for each way of blending.
template <bool copies, bool faded>
__attribute__((target("avx2"))) void drawRowAvx2(quint32* dest, const quint32* mixed, const Taps& taps,
                                                 int count, int alpha) {
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff), half = _mm256_set1_epi16(0x80);
    const __m256i full = _mm256_set1_epi16(256), opaque = _mm256_set1_epi16(255);
    const __m256i a = _mm256_set1_epi16(short(alpha)), rest = _mm256_set1_epi16(short(255 - alpha));
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000));
    // Each pixel's alpha into both 16-bit lanes of its word.
    const __m256i alphas = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1,
                                            3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const int* groupStart = taps.groupStart;
    const qint32* groupTaps = taps.groupTaps;
    const quint32* weights = taps.weights;
    int k = 0;
    for (; k + 8 <= count; k += 8, groupStart += 2, groupTaps += 16) {
        const __m256i first = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + groupStart[0])),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupTaps)));
        const __m256i second = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + groupStart[1])),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupTaps + 8)));
        const __m256i left = _mm256_permute2x128_si256(first, second, 0x20);
        const __m256i right = _mm256_permute2x128_si256(first, second, 0x31);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
        __m256i s = mixAvx2(left, right, _mm256_sub_epi16(full, w), w, mask);
        auto* out = reinterpret_cast<__m256i*>(dest + k);
        const __m256i d = _mm256_loadu_si256(out);
        if constexpr (copies) {
            if constexpr (faded)
                s = roundedBytes(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, mask), a),
                                                  _mm256_mullo_epi16(_mm256_and_si256(d, mask), rest)),
                                 _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(s, 8), a),
                                                  _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), rest)),
                                 mask, half);
            _mm256_storeu_si256(out, s);
        } else {
            // Clear samples leave the pixels as they are; opaque ones at full opacity replace them,
            // as the blend itself would give.
            if (_mm256_testz_si256(s, s))
                continue;
            if constexpr (!faded) {
                if (_mm256_testc_si256(s, alphaBytes)) {
                    _mm256_storeu_si256(out, s);
                    continue;
                }
            }
            if constexpr (faded)
                s = byteMulAvx2(s, a, mask, half);
            const __m256i inverse = _mm256_sub_epi16(opaque, _mm256_shuffle_epi8(s, alphas));
            _mm256_storeu_si256(out, _mm256_add_epi32(s, byteMulAvx2(d, inverse, mask, half)));
        }
    }
    drawRowPlain(dest, mixed, taps, k, count, alpha, copies);
}

void drawRowAvx2(quint32* dest, const quint32* mixed, const Taps& taps, int count, int alpha, bool copies) {
    if (copies)
        alpha == 255 ? drawRowAvx2<true, false>(dest, mixed, taps, count, alpha)
                     : drawRowAvx2<true, true>(dest, mixed, taps, count, alpha);
    else
        alpha == 255 ? drawRowAvx2<false, false>(dest, mixed, taps, count, alpha)
                     : drawRowAvx2<false, true>(dest, mixed, taps, count, alpha);
}

#else

void mixRowsAvx2(quint32*, const quint32*, const quint32*, int, int) {}
void drawRowAvx2(quint32*, const quint32*, const Taps&, int, int, bool) {}

#endif

// The sample point of device pixel `at`'s centre (along one axis, `scale` and `move` mapping
// device pixels back to the picture's), less half a pixel, in 16.16 fixed point, as the engine
// truncates it.
int samplePoint(double scale, double move, int at) {
    return int((scale * (at + 0.5) + move) * fixedScale) - halfPoint;
}

bool fitsFixedPoint(double scale, double move, int at) {
    const double point = (scale * (at + 0.5) + move) * fixedScale;
    return point > double(INT_MIN) + fixedScale && point < double(INT_MAX) - fixedScale;
}

// The pixels the engine fills for a picture stretched into `target` under a transform that only
// moves it: it fills the target, without antialiasing, as a thick line through the middles of its
// left and right edges, rounded its own way. Its arithmetic, step by step, so that edges on half
// pixels land where its own land. None where the line reaches past `clip` (the engine cuts it
// first).
std::optional<QRect> filledAsALine(const QTransform& transform, const QRectF& target, const QRect& clip) {
    if (clip.isEmpty())
        return QRect();
    const QRectF rect = target.normalized();
    const QPointF a = transform.map((rect.topLeft() + rect.bottomLeft()) * 0.5);
    const QPointF b = transform.map((rect.topRight() + rect.bottomRight()) * 0.5);
    double width = rect.height() / rect.width();
    if (a == b || !(width > 0))
        return QRect();
    const QPointF offs = QPointF(qAbs(b.y() - a.y()), qAbs(b.x() - a.x())) * width * 0.5;
    const QRectF reach(QPointF(clip.topLeft()) - offs, QPointF(clip.bottomRight() + QPoint(1, 1)) + offs);
    if (!reach.contains(a) || !reach.contains(b) || int((b.y() - a.y()) * 64.) != 0)
        return std::nullopt;
    // Turned upright: a line from (x, top) to (x, bottom), halfWidth either side.
    const double x = (a.x() + b.x()) * 0.5, dx = qAbs(b.x() - a.x()) * 0.5;
    const double dy = width * dx;
    double top = a.y() - dy, bottom = a.y() + dy;
    width = 1 / width;
    const double halfWidth = 0.5 * width * (bottom - top);
    const double left = std::clamp(x - halfWidth, double(clip.left()), double(clip.right() + 1));
    const double right = std::clamp(x + halfWidth, double(clip.left()), double(clip.right() + 1));
    top = std::clamp(top, double(clip.top()), double(clip.bottom() + 1));
    bottom = std::clamp(bottom, double(clip.top()), double(clip.bottom() + 1));
    if (int((right - left) * 64.) == 0 || int((bottom - top) * 64.) == 0)
        return QRect();
    const int first = int(top + 0.5), last = bottom < 0.5 ? -1 : int(bottom - 0.5);
    const int firstColumn = int(left + 0.5), lastColumn = right < 0.5 ? -1 : int(right - 0.5);
    return QRect(QPoint(firstColumn, first), QPoint(lastColumn, last)) & clip;
}

} // namespace

std::optional<ScaledBlend> ScaledBlend::prepare(QImage& device, const QTransform& transform,
                                                const QRectF& target, const QImage& image,
                                                const QRectF& source, double opacity,
                                                QPainter::CompositionMode mode, const QRect& clip) {
    // An opaque image keeps its pixels' alpha at 255 in source-over, with the same arithmetic.
    const bool premultiplied = device.format() == QImage::Format_ARGB32_Premultiplied;
    if (!(premultiplied ||
          (device.format() == QImage::Format_RGB32 && mode == QPainter::CompositionMode_SourceOver)) ||
        image.format() != QImage::Format_ARGB32_Premultiplied || target.isEmpty() || source.isEmpty() ||
        source.left() < 0 || source.top() < 0 || transform.type() > QTransform::TxScale ||
        (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source))
        return std::nullopt;
    // A source of one pixel is filled with its colour.
    if (qFloor(source.left()) == qCeil(source.right()) - 1 &&
        qFloor(source.top()) == qCeil(source.bottom()) - 1)
        return std::nullopt;
    QTransform toDevice = transform;
    toDevice.translate(target.x(), target.y());
    if (target.width() != source.width() || target.height() != source.height())
        toDevice.scale(target.width() / source.width(), target.height() / source.height());
    toDevice.translate(-source.x(), -source.y());
    // The engine moves its sample points by one fixed-point step.
    const QTransform back =
        (QTransform::fromTranslate(1.0 / fixedScale, 1.0 / fixedScale) * toDevice).inverted();
    const double sx = back.m11(), sy = back.m22();
    // Only moved, the picture is not sampled; beyond these, nor in fixed point; shrunk below half,
    // each sample is made otherwise.
    if (back.type() != QTransform::TxScale || sx <= 0 || sy <= 0 || sx * sx >= 1e4 || sy * sy >= 1e4 ||
        sx * sx <= 1.0 / fixedScale || sy * sy <= 1.0 / fixedScale || std::abs(back.dx()) >= 1e4 ||
        std::abs(back.dy()) >= 1e4)
        return std::nullopt;
    const int step = int(sx * fixedScale);
    if (step <= 0 || step > 2 * fixedScale)
        return std::nullopt;

    ScaledBlend blend;
    blend.bits_ = const_cast<uchar*>(device.constBits()); // the painted image must not detach
    blend.bytesPerLine_ = device.bytesPerLine();
    blend.image_ = &image;
    blend.copies_ = mode == QPainter::CompositionMode_Source;
    blend.alpha_ = (255 * int(opacity * 256)) >> 8;
    blend.rowScale_ = sy;
    blend.rowMove_ = back.dy();
    // The source's whole pixels, as the engine bounds its samples.
    const auto ceiling = [](double v) { return int(v) == v ? int(v) : int(v) + 1; };
    const int left = int(source.x()), right = std::min(ceiling(source.right()), image.width());
    blend.top_ = int(source.y());
    blend.bottom_ = std::min(ceiling(source.bottom()), image.height());
    if (right <= left || blend.bottom_ <= blend.top_)
        return std::nullopt;
    const QRect area = clip & device.rect();
    if (transform.type() == QTransform::TxScale) {
        const QRectF mapped = transform.mapRect(target);
        const QPoint topLeft(qRound(mapped.x()), qRound(mapped.y()));
        const QPoint end(qRound(mapped.right()), qRound(mapped.bottom()));
        blend.pixels_ = QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())) & area;
    } else if (const std::optional<QRect> filled = filledAsALine(transform, target, area)) {
        blend.pixels_ = *filled;
    } else {
        return std::nullopt;
    }
    if (blend.alpha_ == 0 || blend.pixels_.isEmpty()) {
        blend.pixels_ = QRect();
        return blend;
    }
    const QRect& pixels = blend.pixels_;
    if (!fitsFixedPoint(sx, back.dx(), pixels.left()) || !fitsFixedPoint(sx, back.dx(), pixels.right() + 1) ||
        !fitsFixedPoint(sy, back.dy(), pixels.top()) || !fitsFixedPoint(sy, back.dy(), pixels.bottom() + 1))
        return std::nullopt;

    const int count = pixels.width();
    blend.left_.resize(std::size_t(count));
    blend.right_.resize(std::size_t(count));
    blend.weights_.resize(std::size_t(count));
    for (int start = 0; start < count; start += piecePixels) {
        int fx = samplePoint(sx, back.dx(), pixels.left() + start);
        for (int k = start; k < std::min(count, start + piecePixels); ++k, fx += step) {
            const int i = fx >> 16;
            blend.left_[std::size_t(k)] = std::clamp(i, left, right - 1);
            blend.right_[std::size_t(k)] = std::clamp(i + 1, left, right - 1);
            const quint32 weight = quint32(fx & 0xffff) >> 8;
            blend.weights_[std::size_t(k)] = weight | weight << 16;
        }
    }
    blend.from_ = *std::min_element(blend.left_.begin(), blend.left_.end());
    blend.to_ = *std::max_element(blend.right_.begin(), blend.right_.end()) + 1;
    for (int& column : blend.left_)
        column -= blend.from_;
    for (int& column : blend.right_)
        column -= blend.from_;
    const int groups = (count + 3) / 4;
    blend.groupStart_.resize(std::size_t(groups));
    blend.groupTaps_.resize(std::size_t(8 * groups));
    for (int g = 0; g < groups; ++g) {
        const int start = blend.left_[std::size_t(4 * g)];
        blend.groupStart_[std::size_t(g)] = start;
        for (int j = 0; j < 4; ++j) {
            const auto k = std::size_t(std::min(4 * g + j, count - 1));
            const int first = blend.left_[k] - start, second = blend.right_[k] - start;
            // Within eight pixels at any scale of one half or more, but where a piece's first sample
            // point takes over from the summed steps.
            if (first < 0 || second < 0 || first > 7 || second > 7)
                return std::nullopt;
            blend.groupTaps_[std::size_t(8 * g + j)] = first;
            blend.groupTaps_[std::size_t(8 * g + 4 + j)] = second;
        }
    }
    return blend;
}

ScaledBlend::Row ScaledBlend::row(int y) const {
    const int fy = samplePoint(rowScale_, rowMove_, y);
    const int upper = fy >> 16;
    const int weight = (fy & 0xffff) >> 8;
    if (upper < top_)
        return {top_, top_, weight};
    if (upper >= bottom_ - 1)
        return {bottom_ - 1, bottom_ - 1, weight};
    return {upper, upper + 1, weight};
}

void ScaledBlend::drawRows(int first, int end, Code code) const {
    first = std::max(first, pixels_.top());
    end = std::min(end, pixels_.bottom() + 1);
    if (first >= end)
        return;
    const bool fastest = runsAvx2(code);
    const int columns = to_ - from_;
    // The two source rows mixed, and eight more words the last permutation may load.
    thread_local std::vector<quint32> mixed;
    if (mixed.size() < std::size_t(columns + 8))
        mixed.resize(std::size_t(columns + 8));
    const Taps taps{left_.data(), right_.data(), weights_.data(), groupStart_.data(), groupTaps_.data()};
    Row made{-1, -1, -1};
    for (int y = first; y < end; ++y) {
        const Row r = row(y);
        if (r.upper != made.upper || r.lower != made.lower || r.weight != made.weight) {
            const auto* upper = reinterpret_cast<const quint32*>(image_->constScanLine(r.upper)) + from_;
            const auto* lower = reinterpret_cast<const quint32*>(image_->constScanLine(r.lower)) + from_;
            if (r.weight == 0 || r.upper == r.lower)
                std::memcpy(mixed.data(), upper, std::size_t(columns) * sizeof(quint32));
            else if (fastest)
                mixRowsAvx2(mixed.data(), upper, lower, columns, r.weight);
            else
                mixRowsPlain(mixed.data(), upper, lower, columns, r.weight);
            made = r;
        }
        auto* dest = reinterpret_cast<quint32*>(bits_ + y * bytesPerLine_) + pixels_.left();
        if (fastest)
            drawRowAvx2(dest, mixed.data(), taps, pixels_.width(), alpha_, copies_);
        else
            drawRowPlain(dest, mixed.data(), taps, 0, pixels_.width(), alpha_, copies_);
    }
}

} // namespace corvelle
