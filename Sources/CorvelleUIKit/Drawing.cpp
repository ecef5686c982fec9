#include "CorvelleUIKit/Drawing.h"

#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef CORVELLE_AVX2_CODE
#include <immintrin.h>
#endif

namespace corvelle {

namespace Drawing {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

QColor brightened(QColor color, double amount) {
    auto up = [amount](float c) { return std::clamp(float(c + amount), 0.0f, 1.0f); };
    return QColor::fromRgbF(up(color.redF()), up(color.greenF()), up(color.blueF()), color.alphaF());
}

QFont font(double size, QFont::Weight weight) {
    QFont made = Theme::systemFont(size, weight);
    made.setStyleStrategy(QFont::PreferAntialias);
    return made;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QRegion pixelRegion(const QPainterPath& shape) {
    if (shape.isEmpty())
        return {};
    return QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
}

void fillPixels(QPainter& painter, const QRegion& region, const QColor& color) {
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        painter.fillRect(r, color);
    painter.restore();
}

QImage renderImage(QSize size, double scale, const std::function<void(QPainter&)>& paint) {
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

namespace {

// A box's rounded mean of `sum` over `span` values, (sum + span / 2) / span, taken as
// (sum + span / 2 + 0.5) times 1 / span in single precision: for any box under 8,192 pixels the
// product lies 0.5 / span or more from a whole number and is out by less than 2^-14, so it
// truncates to the same mean, and unlike a table look-up it is worked out several at a time.
struct BoxMean {
    explicit BoxMean(int span) : bias(float(span / 2) + 0.5f), scale(1.0f / float(span)) {}
    quint8 operator()(int sum) const { return quint8(int((float(sum) + bias) * scale)); }
    float bias;
    float scale;
};

// One running box sum along a row of `count` pixels of `Channels` bytes, read from `padded` (the
// row with `radius` zero pixels before it and radius + 1 after) and written to `out`.
template <int Channels, typename Mean>
void boxRow(quint8* out, const quint8* padded, int count, int radius, const Mean& mean) {
    int sum[Channels] = {};
    for (int k = 0; k <= 2 * radius; ++k)
        for (int c = 0; c < Channels; ++c)
            sum[c] += padded[k * Channels + c];
    const quint8* enter = padded + (2 * radius + 1) * Channels;
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < Channels; ++c) {
            out[k * Channels + c] = mean(sum[c]);
            sum[c] += enter[k * Channels + c] - padded[k * Channels + c];
        }
    }
}

// The same for pixels of four bytes, a pixel's four worked out together (`table` holds the means
// where that cannot be done).
void boxRow4(quint8* out, const quint8* padded, int count, int radius, BoxMean mean,
             [[maybe_unused]] const std::vector<quint8>& table) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const auto pixelAt = [zero](const quint8* bytes) {
        int word;
        std::memcpy(&word, bytes, sizeof word);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    };
    __m128i sum = zero;
    for (int k = 0; k <= 2 * radius; ++k)
        sum = _mm_add_epi32(sum, pixelAt(padded + k * 4));
    const quint8* enter = padded + (2 * radius + 1) * 4;
    const __m128 bias = _mm_set1_ps(mean.bias), scale = _mm_set1_ps(mean.scale);
    for (int k = 0; k < count; ++k) {
        const __m128i means = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), bias), scale));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(means, zero), zero);
        const int word = _mm_cvtsi128_si32(packed);
        std::memcpy(out + k * 4, &word, sizeof word);
        sum = _mm_add_epi32(sum, _mm_sub_epi32(pixelAt(enter + k * 4), pixelAt(padded + k * 4)));
    }
#else
    boxRow<4>(out, padded, count, radius, [&](int sum) { return table[size_t(sum)]; });
#endif
}

} // namespace

std::array<int, 3> blurBoxRadii(double deviation) {
    // Three box sizes whose succession approximates a Gaussian of that deviation.
    const int passes = 3;
    const double ideal = std::sqrt(12 * deviation * deviation / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * deviation * deviation - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                     (-4 * lower - 4);
    const int lowerCount = int(std::round(m));
    std::array<int, 3> radii{};
    for (int pass = 0; pass < passes; ++pass)
        radii[size_t(pass)] = ((pass < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

void blur(QImage& image, double deviation) {
    if (deviation <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_Alpha8)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::array<int, 3> radii = blurBoxRadii(deviation);
    const int largest = *std::max_element(radii.begin(), radii.end());
    const int w = image.width(), h = image.height();
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const qsizetype rowBytes = qsizetype(w) * channels;
    // A row with zeros on either side, so the running sums read past its ends without a test per
    // pixel.
    std::vector<quint8> padded(size_t(w + 2 * largest + 1) * size_t(channels));
    // The vertical box's rows as they were before the pass overwrote them, the last radius + 1,
    // and a row of zeros standing for those past the top and the bottom.
    std::vector<quint8> ring;
    const std::vector<quint8> zeros(static_cast<size_t>(rowBytes), 0);
    std::vector<int> sums(static_cast<size_t>(rowBytes));
    std::vector<quint8> table;
    for (const int radius : radii) {
        if (radius <= 0)
            continue;
        const int span = 2 * radius + 1;
        const BoxMean mean(span);
        // Looked up along the rows where a pixel's channels are worked out one by one.
        table.resize(size_t(255 * span + 1));
        for (int sum = 0; sum <= 255 * span; ++sum)
            table[size_t(sum)] = mean(sum);

        // Along each row: pixel k sits at padded[k + radius]; the window of pixel k is
        // padded[k .. k + 2 radius].
        std::fill(padded.begin(), padded.end(), 0);
        for (int y = 0; y < h; ++y) {
            quint8* line = image.scanLine(y);
            std::memcpy(padded.data() + size_t(radius) * channels, line, size_t(rowBytes));
            if (channels == 4)
                boxRow4(line, padded.data(), w, radius, mean, table);
            else
                boxRow<1>(line, padded.data(), w, radius, [&](int sum) { return table[size_t(sum)]; });
        }

        // Down the columns, all at once, row by row in memory order: each row's mean written, the
        // row radius + 1 below taken into the sums and the one radius above let go, in one pass.
        ring.resize(size_t(rowBytes) * size_t(radius + 1));
        auto saved = [&](int y) { return ring.data() + qsizetype(y % (radius + 1)) * rowBytes; };
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y <= radius && y < h; ++y) {
            const quint8* row = image.constScanLine(y);
            for (qsizetype k = 0; k < rowBytes; ++k)
                sums[size_t(k)] += row[k];
        }
        int* sum = sums.data();
        for (int y = 0; y < h; ++y) {
            quint8* out = image.scanLine(y);
            quint8* keep = saved(y);
            const quint8* in = y + radius + 1 < h ? image.constScanLine(y + radius + 1) : zeros.data();
            const quint8* gone = y - radius >= 0 ? saved(y - radius) : zeros.data();
            for (qsizetype k = 0; k < rowBytes; ++k) {
                keep[k] = out[k];
                out[k] = mean(sum[k]);
                sum[k] += in[k] - gone[k];
            }
        }
    }
}

namespace {

// Where each pixel of a row (or a column) of an enlargement samples the small picture: the two
// pixels around its centre, from `from` on, and the second one's weight in sixteenths (exact for
// factors 2, 4 and 8). Samples past the picture's edges take its edge pixels.
struct EnlargedTaps {
    std::vector<int> first, second;
    std::vector<quint16> weight;
    int from = 0, to = 0; // the small picture's pixels the taps use
};

EnlargedTaps enlargedTaps(int begin, int end, int corner, int factor, int size) {
    EnlargedTaps taps;
    const int period = 2 * factor;
    for (int x = begin; x < end; ++x) {
        // The pixel's centre, in halves of a small pixel's 1 / factor, from the small pixel 0's.
        const int offset = 2 * (x - corner) + 1 - factor;
        const int i = offset >= 0 ? offset / period : -((period - 1 - offset) / period);
        taps.first.push_back(std::clamp(i, 0, size - 1));
        taps.second.push_back(std::clamp(i + 1, 0, size - 1));
        taps.weight.push_back(quint16(((offset - i * period) * 16 + factor) / period));
    }
    taps.from = taps.first.front();
    taps.to = taps.second.back() + 1;
    for (int& i : taps.first)
        i -= taps.from;
    for (int& i : taps.second)
        i -= taps.from;
    return taps;
}

#ifdef CORVELLE_AVX2_CODE

// Four pixels of `row` at four taps from `x` on, their channels in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i fourPixels(const quint8* row, const std::vector<int>& taps,
                                                          int x) {
    const auto pixel = [row](int tap) {
        int word;
        std::memcpy(&word, row + 4 * tap, sizeof word);
        return word;
    };
    return _mm256_cvtepu8_epi16(_mm_set_epi32(pixel(taps[size_t(x) + 3]), pixel(taps[size_t(x) + 2]),
                                              pixel(taps[size_t(x) + 1]), pixel(taps[size_t(x)])));
}

// enlargeRow's arithmetic on four pixels a step; returns the pixels done.
__attribute__((target("avx2"))) int enlargeRowAvx2(quint16* out, const quint8* row,
                                                   const EnlargedTaps& across, int count) {
    const __m256i sixteen = _mm256_set1_epi16(16);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        // Each pixel's weight in its four channels.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(across.weight.data() + x));
        const __m128i pairs = _mm_unpacklo_epi16(w, w);
        const __m256i weight =
            _mm256_set_m128i(_mm_unpackhi_epi32(pairs, pairs), _mm_unpacklo_epi32(pairs, pairs));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_add_epi16(_mm256_mullo_epi16(fourPixels(row, across.first, x),
                                                                _mm256_sub_epi16(sixteen, weight)),
                                             _mm256_mullo_epi16(fourPixels(row, across.second, x), weight)));
    }
    return x;
}

// mixEnlargedRows' arithmetic on the 16 channels (four pixels) from `at`.
__attribute__((target("avx2"))) inline __m256i
mixedAvx2(const quint8* under, const quint16* upper, const quint16* lower, int at, int weight, int alpha) {
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i old = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + at)));
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + at));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + at));
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(short(16 - weight))),
                                         _mm256_mullo_epi16(l, _mm256_set1_epi16(short(weight))));
    const __m256i enlarged = _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(enlarged, _mm256_set1_epi16(short(alpha))),
                                       _mm256_mullo_epi16(old, _mm256_set1_epi16(short(255 - alpha))));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half), 8);
}

// mixEnlargedRows' arithmetic on eight pixels a step; returns the bytes done.
__attribute__((target("avx2"))) int mixEnlargedRowsAvx2(quint8* dest, const quint8* under,
                                                        const quint16* upper, const quint16* lower, int bytes,
                                                        int weight, int alpha) {
    int c = 0;
    for (; c + 32 <= bytes; c += 32) {
        const __m256i first = mixedAvx2(under, upper, lower, c, weight, alpha);
        const __m256i second = mixedAvx2(under, upper, lower, c + 16, weight, alpha);
        // The pack works within each half: the halves put back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + c),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8));
    }
    return c;
}

#else

int enlargeRowAvx2(quint16*, const quint8*, const EnlargedTaps&, int) {
    return 0;
}
int mixEnlargedRowsAvx2(quint8*, const quint8*, const quint16*, const quint16*, int, int, int) {
    return 0;
}

#endif

// One row of the small picture enlarged across: each pixel's channels mixed from its two taps, in
// sixteenths (up to 16 x 255).
void enlargeRow(quint16* out, const quint8* row, const EnlargedTaps& across, bool fastest) {
    const int count = int(across.first.size());
    int x = fastest ? enlargeRowAvx2(out, row, across, count) : 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16);
    const auto pixel = [&](int tap) {
        int word;
        std::memcpy(&word, row + 4 * tap, sizeof word);
        return _mm_cvtsi32_si128(word);
    };
    const auto pair = [&](const std::vector<int>& taps) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(pixel(taps[size_t(x)]), pixel(taps[size_t(x) + 1])),
                                 zero);
    };
    for (; x + 2 <= count; x += 2) {
        const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(short(across.weight[size_t(x)])),
                                             _mm_set1_epi16(short(across.weight[size_t(x) + 1])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_add_epi16(_mm_mullo_epi16(pair(across.first), _mm_sub_epi16(sixteen, w)),
                                       _mm_mullo_epi16(pair(across.second), w)));
    }
#endif
    for (; x < count; ++x) {
        const int w = across.weight[size_t(x)];
        const quint8* first = row + 4 * across.first[size_t(x)];
        const quint8* second = row + 4 * across.second[size_t(x)];
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = quint16(first[c] * (16 - w) + second[c] * w);
    }
}

// Two enlarged rows mixed down, `weight` sixteenths of the lower, rounded to levels, and mixed over
// `under` into `dest` (the same row or another) at `alpha` (of 255) as the raster engine mixes two
// pixels.
void mixEnlargedRows(quint8* dest, const quint8* under, const quint16* upper, const quint16* lower,
                     int pixels, int weight, int alpha, bool fastest) {
    int c = fastest ? mixEnlargedRowsAvx2(dest, under, upper, lower, pixels * 4, weight, alpha) : 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i wLower = _mm_set1_epi16(short(weight)), wUpper = _mm_set1_epi16(short(16 - weight));
    const __m128i a = _mm_set1_epi16(short(alpha)), rest = _mm_set1_epi16(short(255 - alpha));
    const auto mix = [&](int at, __m128i old) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + at));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + at));
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(u, wUpper), _mm_mullo_epi16(l, wLower));
        const __m128i enlarged = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(enlarged, a), _mm_mullo_epi16(old, rest));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; c + 16 <= pixels * 4; c += 16) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + c));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dest + c),
            _mm_packus_epi16(mix(c, _mm_unpacklo_epi8(old, zero)), mix(c + 8, _mm_unpackhi_epi8(old, zero))));
    }
#endif
    for (; c < pixels * 4; ++c) {
        const int enlarged = (upper[c] * (16 - weight) + lower[c] * weight + 128) >> 8;
        const int t = enlarged * alpha + under[c] * (255 - alpha);
        dest[c] = quint8((t + (t >> 8) + 128) >> 8);
    }
}

} // namespace

void mixEnlarged(QImage& image, const QImage& small, int factor, QPoint corner, double opacity) {
    mixEnlarged(image, image, small, factor, corner, opacity);
}

void mixEnlarged(QImage& image, const QImage& under, const QImage& small, int factor, QPoint corner,
                 double opacity, VectorCode code) {
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied && under.size() == image.size() &&
             under.format() == image.format() && small.format() == QImage::Format_ARGB32_Premultiplied &&
             factor >= 1 && factor <= 8);
    const int left = std::max(0, corner.x()),
              right = std::min(image.width(), corner.x() + factor * small.width());
    const int top = std::max(0, corner.y()),
              bottom = std::min(image.height(), corner.y() + factor * small.height());
    const int alpha = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    uchar* const bits = image.bits();
    const bool inPlace = bits == under.constBits();
    const auto copy = [&](int y, int from, int to) {
        if (!inPlace && from < to)
            std::memcpy(bits + y * image.bytesPerLine() + 4 * from, under.constScanLine(y) + 4 * from,
                        size_t(to - from) * 4);
    };
    if (left >= right || top >= bottom || alpha == 0) {
        for (int y = 0; y < image.height(); ++y)
            copy(y, 0, image.width());
        return;
    }
    const EnlargedTaps across = enlargedTaps(left, right, corner.x(), factor, small.width());
    const EnlargedTaps down = enlargedTaps(top, bottom, corner.y(), factor, small.height());
    const int width = right - left;
    const bool fastest = runsAvx2(code);
    const auto mixRows = [&](int from, int to) {
        // The small rows enlarged across, each once: the last two, by the small row they hold.
        std::vector<quint16> enlarged(size_t(width) * 8);
        std::array<int, 2> holds = {-1, -1};
        const auto rowEnlarged = [&](int row) -> const quint16* {
            const size_t slot = size_t(row & 1);
            if (holds[slot] != row) {
                enlargeRow(enlarged.data() + slot * size_t(width) * 4,
                           small.constScanLine(row) + 4 * across.from, across, fastest);
                holds[slot] = row;
            }
            return enlarged.data() + slot * size_t(width) * 4;
        };
        for (int y = from; y < to; ++y) {
            if (y < top || y >= bottom) {
                copy(y, 0, image.width());
                continue;
            }
            const size_t k = size_t(y - top);
            copy(y, 0, left);
            mixEnlargedRows(bits + y * image.bytesPerLine() + 4 * left, under.constScanLine(y) + 4 * left,
                            rowEnlarged(down.first[k] + down.from), rowEnlarged(down.second[k] + down.from),
                            width, down.weight[k], alpha, fastest);
            copy(y, right, image.width());
        }
    };
    // Shared with a second thread from about a tenth of a window's pixels on.
    if (qint64(image.height()) * image.width() >= 200'000)
        inBandsOnTwoThreads(image.height(), 32, mixRows);
    else
        mixRows(0, image.height());
}

namespace {

struct BlurredShape {
    QImage image;
    QPointF origin; // of the image, relative to the shape's bounding box, in points
};

quint64 shapeKey(const QPainterPath& shape, const QColor& color, double radius, double scale) {
    const QRectF box = shape.boundingRect();
    quint64 key = qHashMulti(0, color.rgba(), qRound(radius * 64), qRound(scale * 64),
                             qRound(box.width() * 64), qRound(box.height() * 64), shape.elementCount());
    for (int k = 0; k < shape.elementCount(); ++k) {
        const auto e = shape.elementAt(k);
        key = qHashMulti(key, qRound((e.x - box.x()) * 64), qRound((e.y - box.y()) * 64), int(e.type));
    }
    return key;
}

const BlurredShape& blurredShape(const QPainterPath& shape, const QColor& color, double radius,
                                 double scale) {
    static QCache<quint64, BlurredShape> cache(256);
    const quint64 key = shapeKey(shape, color, radius, scale);
    if (BlurredShape* found = cache.object(key))
        return *found;
    const double deviation = radius / 2;
    const double margin = std::ceil(3 * deviation + 2);
    const QRectF box = shape.boundingRect();
    const QSize pixels(int(std::ceil((box.width() + 2 * margin) * scale)),
                       int(std::ceil((box.height() + 2 * margin) * scale)));
    auto* made = new BlurredShape;
    QImage mask(std::max(pixels.width(), 1), std::max(pixels.height(), 1), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(margin - box.x(), margin - box.y());
        p.fillPath(shape, Qt::black);
    }
    blur(mask, deviation * scale);
    made->image = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < mask.height(); ++y) {
        const quint8* alpha = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(made->image.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const uint a = alpha[x];
            out[x] = qRgba(qRed(premultiplied) * a / 255, qGreen(premultiplied) * a / 255,
                           qBlue(premultiplied) * a / 255, qAlpha(premultiplied) * a / 255);
        }
    }
    made->image.setDevicePixelRatio(scale);
    made->origin = QPointF(-margin, -margin);
    cache.insert(key, made, 1);
    return *made;
}

} // namespace

void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                QPointF offset) {
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    // Blurred at the density the shadow lands on, also when a widget is rendered into a denser
    // picture; soft shadows lose nothing at one pixel a point.
    const double scale = std::clamp(painterScale(painter), 0.5, radius >= 8 ? 1.0 : 4.0);
    const BlurredShape& blurred = blurredShape(shape, color, radius, std::round(scale * 4) / 4);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, shape.boundingRect().topLeft() + blurred.origin + offset, blurred.image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void drawStretchedShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
                         double radius, QPointF offset) {
    // Rows this far from the top and the bottom of the blurred image are touched by the corners.
    const double margin = std::ceil(3 * radius / 2 + 2);
    const double reference = 2 * (cornerRadius + margin) + 2;
    if (color.alpha() == 0 || rect.height() <= reference + 1) {
        drawShadow(painter, roundedRect(rect, cornerRadius), color, radius, offset);
        return;
    }
    // Drawn every frame, the image is kept at the device's scale: its middle row is then repeated
    // rather than resampled.
    const double scale = std::clamp(painterScale(painter), 0.5, 4.0);
    const QRectF box(rect.topLeft(), QSizeF(rect.width(), reference));
    const BlurredShape& blurred =
        blurredShape(roundedRect(box, cornerRadius), color, radius, std::round(scale * 4) / 4);
    const QImage& image = blurred.image;
    const double s = image.devicePixelRatio();
    const int middle = image.height() / 2;
    const QPointF origin = rect.topLeft() + blurred.origin + offset;
    const double width = image.width() / s;
    const double above = middle / s, below = (image.height() - middle - 1) / s;
    const double height = image.height() / s + rect.height() - reference;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, QRectF(origin.x(), origin.y(), width, above), image,
                     QRectF(0, 0, image.width(), middle));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawImageInBands(painter, QRectF(origin.x(), origin.y() + above, width, height - above - below), image,
                     QRectF(0, middle, image.width(), 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, QRectF(origin.x(), origin.y() + height - below, width, below), image,
                     QRectF(0, middle + 1, image.width(), image.height() - middle - 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void drawBlurred(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius) {
    drawShadow(painter, shape, color, radius, {});
}

void strokeInside(QPainter& painter, const QPainterPath& shape, const QBrush& brush, double width) {
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width * 2));
    painter.drawPath(shape);
    painter.restore();
}

void strokeInsideFaded(QPainter& painter, const QPainterPath& shape, const QColor& color, double width,
                       double corner) {
    QColor opaque = color;
    opaque.setAlpha(255);
    auto stroke = [&](QPainter& p) { strokeInside(p, shape, opaque, width); };
    const QRectF box = shape.boundingRect();
    const double reach = std::max(corner, width) + 1;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || 4 * reach >= std::min(box.width(), box.height())) {
        drawFaded(painter, box.adjusted(-1, -1, 1, 1), color.alphaF(), stroke);
        return;
    }
    // The strips meet on whole device pixels, so that no pixel is blended twice.
    auto snapX = [&](double x) {
        return (std::round(x * device.m11() + device.dx()) - device.dx()) / device.m11();
    };
    auto snapY = [&](double y) {
        return (std::round(y * device.m22() + device.dy()) - device.dy()) / device.m22();
    };
    const double left = snapX(box.left() + reach), right = snapX(box.right() - reach);
    const double top = snapY(box.top() + reach), bottom = snapY(box.bottom() - reach);
    const QRectF outer = box.adjusted(-1, -1, 1, 1);
    for (const QRectF& strip : {QRectF(QPointF(outer.left(), outer.top()), QPointF(outer.right(), top)),
                                QRectF(QPointF(outer.left(), bottom), QPointF(outer.right(), outer.bottom())),
                                QRectF(QPointF(outer.left(), top), QPointF(left, bottom)),
                                QRectF(QPointF(right, top), QPointF(outer.right(), bottom))})
        drawFaded(painter, strip, color.alphaF(), stroke);
}

} // namespace Drawing

namespace TextMetrics {
double width(const QString& text, double size, QFont::Weight weight) {
    if (text.isEmpty())
        return 0;
    return std::ceil(QFontMetricsF(Drawing::font(size, weight)).horizontalAdvance(text));
}
} // namespace TextMetrics

} // namespace corvelle
