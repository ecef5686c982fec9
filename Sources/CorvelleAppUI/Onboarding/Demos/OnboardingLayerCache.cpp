#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace corvelle {

namespace {

bool drawsDirectly = false;
double keptScaleOverride = 0; // main thread only; 0: the device's

// A cross-fade mixes its two forms in this many steps: at 60 frames a second, a step of a
// spring or a transition lasts a frame or two, and each frame between steps draws nothing anew.
constexpr int fadeSteps = 8;

// The blurs, as parts of a transition's, whose kept forms its frames cross-fade between.
constexpr std::array<double, 4> transitionLevels{0, 0.25, 0.5, 1};

int fadeStep(double amount) {
    return std::clamp(int(std::lround(amount * fadeSteps)), 0, fadeSteps);
}

// `image` at `pixels`, its memory kept when it has that size already: a large picture drawn anew
// reuses its pages, which fresh memory would fault in one by one.
void reuse(QImage& image, QSize pixels) {
    if (image.size() != pixels || !image.isDetached() ||
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

// Exactly half the size: each pixel the rounded mean of the four it covers.
void halve(const QImage& from, QImage& to) {
    const int width = to.width();
    for (int y = 0; y < to.height(); ++y) {
        const uchar* upper = from.constScanLine(2 * y);
        const uchar* lower = from.constScanLine(2 * y + 1);
        uchar* out = to.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int k = 8 * x + c;
                out[4 * x + c] = uchar((upper[k] + upper[k + 4] + lower[k] + lower[k + 4] + 2) >> 2);
            }
    }
}

// Exactly twice the size, bilinear as the raster engine samples it: each pixel is 3/4 of the
// nearest one and 1/4 of the next, along and across, the edges repeated.
void doubled(const QImage& from, QImage& to) {
    const int width = from.width(), height = from.height();
    const std::size_t values = std::size_t(width) * 8;
    // A source row stretched along itself, at 4× the value; three are kept as the rows move down.
    std::array<std::vector<quint16>, 3> stretched;
    std::array<int, 3> held{-1, -1, -1};
    for (auto& line : stretched)
        line.resize(values);
    auto row = [&](int y) -> const quint16* {
        quint16* line = stretched[std::size_t(y % 3)].data();
        if (held[std::size_t(y % 3)] == y)
            return line;
        held[std::size_t(y % 3)] = y;
        const uchar* in = from.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* left = in + 4 * std::max(x - 1, 0);
            const uchar* right = in + 4 * std::min(x + 1, width - 1);
            for (int c = 0; c < 4; ++c) {
                const int middle = 3 * in[4 * x + c];
                line[8 * x + c] = quint16(middle + left[c]);
                line[8 * x + 4 + c] = quint16(middle + right[c]);
            }
        }
        return line;
    };
    for (int y = 0; y < height; ++y) {
        const quint16* middle = row(y);
        const quint16* above = row(std::max(y - 1, 0));
        const quint16* below = row(std::min(y + 1, height - 1));
        uchar* upper = to.scanLine(2 * y);
        uchar* lower = to.scanLine(2 * y + 1);
        for (std::size_t k = 0; k < values; ++k) {
            upper[k] = uchar((3 * middle[k] + above[k] + 8) >> 4);
            lower[k] = uchar((3 * middle[k] + below[k] + 8) >> 4);
        }
    }
}

// Every channel of a premultiplied picture times `opacity`.
void fade(QImage& image, double opacity) {
    const int factor = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    const std::size_t bytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (std::size_t k = 0; k < bytes; ++k)
            line[k] = uchar((line[k] * factor + 128) >> 8);
    }
}

// `from` stretched into `to` at `pixels`. Half and twice the size, the steps of a coarse blur,
// are done here row by row in a fraction of the raster engine's time; other sizes are the
// engine's bilinear scaling.
void resample(const QImage& from, QImage& to, QSize pixels) {
    reuse(to, pixels);
    to.setDevicePixelRatio(1);
    if (from.format() == QImage::Format_ARGB32_Premultiplied) {
        if (pixels * 2 == from.size())
            return halve(from, to);
        if (from.size() * 2 == pixels)
            return doubled(from, to);
    }
    // The stretched picture covers every pixel, so it replaces them without clearing them first.
    QPainter painter(&to);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), from, QRectF(from.rect()));
}

// What `draw` paints inside `bounds`, drawn anew at the device's resolution as one picture,
// blurred by exactly the blur `look` has, moved, scaled and faded as it says.
void drawBlurred(QPainter& painter, const QRectF& bounds, const OnboardingBlurSlideModifier& look,
                 const std::function<void(QPainter&)>& draw) {
    const double alpha = std::clamp(look.opacity, 0.0, 1.0);
    if (alpha <= 0.001 || look.scale <= 0)
        return;
    const double scale = OnboardingLayerCache::deviceScale(painter);
    const double margin = look.blur < 1 ? 0 : std::ceil(look.blur * 1.5) + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage fresh((area.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    fresh.setDevicePixelRatio(scale);
    fresh.fill(Qt::transparent);
    {
        QPainter inner(&fresh);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.translate(-area.topLeft());
        draw(inner);
    }
    if (look.blur >= 1)
        Drawing::blur(fresh, look.blur / 2 * scale);
    painter.save();
    painter.setTransform(look.transform(bounds), true);
    painter.setOpacity(painter.opacity() * alpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, area, fresh);
    painter.restore();
}

} // namespace

void OnboardingLayerCache::setDirect(bool direct) {
    drawsDirectly = direct;
}

double OnboardingLayerCache::deviceScale(const QPainter& painter) {
    return deviceRatio(painter);
}

double OnboardingLayerCache::keptScale(const QPainter& painter) {
    return keptScaleOverride > 0 ? keptScaleOverride : deviceScale(painter);
}

OnboardingLayerCache::KeptScale::KeptScale(double scale) : previous_(keptScaleOverride) {
    keptScaleOverride = scale;
}

OnboardingLayerCache::KeptScale::~KeptScale() {
    keptScaleOverride = previous_;
}

const QImage& OnboardingLayerCache::image(const QPainter& painter, const QRectF& bounds, const QString& key,
                                          const std::function<void(QPainter&)>& draw, double scale) {
    // The device's own resolution, not the layer's passing scale: a card caught at 0.4 of its
    // size on its way in is still kept sharp.
    return image(scale > 0 ? scale : keptScale(painter), bounds, key, draw);
}

const QImage& OnboardingLayerCache::image(double scale, const QRectF& bounds, const QString& key,
                                          const std::function<void(QPainter&)>& draw) {
    const QImage& kept = layer_.picture(qHash(key), scale, bounds, draw);
    if (layer_.drawCount() != formsOf_) {
        // A new picture: whatever was made of the last one no longer stands for it.
        formsOf_ = layer_.drawCount();
        imageParts_.reset();
        for (Blurred& form : blurred_)
            form.current = false;
        mixedKey_.clear();
        partsKey_.clear();
    }
    return kept;
}

void OnboardingLayerCache::paint(QPainter& painter, const QRectF& bounds, const QString& key,
                                 const std::function<void(QPainter&)>& draw, double scale, double room) {
    if (key.isEmpty()) {
        draw(painter);
        return;
    }
    if (drawsDirectly) {
        drawBlurred(painter, bounds, OnboardingBlurSlideModifier::identity(), draw);
        return;
    }
    const QImage& kept = image(painter, bounds.adjusted(-room, -room, room, room), key, draw, scale);
    const double device = deviceScale(painter);
    const double ratio = kept.devicePixelRatio();
    // The part inside `bounds`, as large as a picture of `bounds` alone would be.
    const QSizeF pixels((bounds.size() * ratio).toSize().expandedTo(QSize(1, 1)));
    const QRectF part(QPointF(room, room) * ratio, pixels);
    if (ratio == device) {
        if (room > 0)
            drawImageInBands(painter, QRectF(bounds.topLeft(), pixels / ratio), kept, part);
        else
            drawImagePartsInBands(painter, bounds.topLeft(), kept, imageParts());
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (room > 0)
            drawImageInBands(painter, bounds, kept, part);
        else
            drawImageInBands(painter, bounds, kept);
        painter.restore();
    }
}

void OnboardingLayerCache::prepare(double scale, const QRectF& bounds, const QString& key,
                                   const std::function<void(QPainter&)>& draw) {
    if (!key.isEmpty() && !drawsDirectly)
        image(scale, bounds, key, draw);
}

void OnboardingLayerCache::prepareCrossFade(double radius, bool coarse, double blurredOpacity) {
    if (layer_.image().isNull() || drawsDirectly)
        return;
    blurred(radius, coarse, blurredOpacity);
    prepareMix();
}

void OnboardingLayerCache::prepareTransition(double scale, const QRectF& bounds, const QString& key,
                                             double blur, const std::function<void(QPainter&)>& draw) {
    if (key.isEmpty() || drawsDirectly)
        return;
    const double margin = transitionRoom(blur);
    image(scale, bounds.adjusted(-margin, -margin, margin, margin), key, draw);
    if (blur < 1)
        return;
    for (const double level : transitionLevels)
        blurred(level * blur, true);
    prepareMix();
}

void OnboardingLayerCache::prepareMix() {
    // Touched now rather than on the fade's first frame.
    reuse(mixed_, layer_.image().size());
    mixed_.fill(Qt::transparent);
}

void OnboardingLayerCache::paintOnDevicePixels(QPainter& painter, const QRectF& bounds, const QString& key,
                                               const std::function<void(QPainter&)>& draw) {
    // Drawn small to be blurred, the picture kept for the window serves, wherever the small
    // picture's pixels fall this frame.
    if (keptScale(painter) != deviceScale(painter))
        return paint(painter, bounds, key, draw);
    if (const std::optional<QRectF> pixels = onDevicePixels(painter, bounds))
        paint(painter, *pixels, key, draw);
    else
        draw(painter);
}

const std::vector<QRect>& OnboardingLayerCache::imageParts() {
    if (!imageParts_)
        imageParts_ = visibleParts({&layer_.image()});
    return *imageParts_;
}

double OnboardingLayerCache::shownFade(double amount) {
    return double(fadeStep(amount)) / fadeSteps;
}

double OnboardingLayerCache::transitionRoom(double blur) {
    return std::ceil(blur * 1.5) + 1;
}

const QImage& OnboardingLayerCache::blurred(double radius, bool coarse, double opacity) {
    const QImage& sharpImage = layer_.image();
    if (radius <= 0)
        return sharpImage;
    auto form = std::find_if(blurred_.begin(), blurred_.end(), [&](const Blurred& b) {
        return b.radius == radius && b.coarse == coarse && b.opacity == opacity;
    });
    if (form != blurred_.end() && form->current)
        return form->image;
    if (form == blurred_.end())
        form = std::find_if(blurred_.begin(), blurred_.end(), [](const Blurred& b) { return !b.current; });
    Blurred& kept = form == blurred_.end() ? blurred_.emplace_back() : *form;
    kept.radius = radius;
    kept.coarse = coarse;
    kept.opacity = opacity;
    kept.current = true;
    QImage& result = kept.image;
    const double sharp = sharpImage.devicePixelRatio();
    const double scale = coarse ? std::clamp(2 / radius, 0.25, sharp) : sharp;
    if (scale < sharp) {
        // Blurred small, then brought back to the layer's size once, so that every frame
        // blends pictures pixel for pixel.
        const QSize pixels = (QSizeF(sharpImage.size()) * (scale / sharp)).toSize().expandedTo(QSize(1, 1));
        resample(sharpImage, small_, pixels);
        Drawing::blur(small_, radius / 2 * scale);
        // Faded small: a quarter of the pixels, and the stretch is linear.
        if (opacity < 1)
            fade(small_, opacity);
        resample(small_, result, sharpImage.size());
    } else {
        reuse(result, sharpImage.size());
        std::memcpy(result.bits(), sharpImage.constBits(), std::size_t(sharpImage.sizeInBytes()));
        Drawing::blur(result, radius / 2 * sharp);
        if (opacity < 1)
            fade(result, opacity);
    }
    result.setDevicePixelRatio(sharp);
    return result;
}

void OnboardingLayerCache::paintBetween(QPainter& painter, const QRectF& bounds, double from, double to,
                                        double amount, bool coarse, double toOpacity) {
    const int step = fadeStep(amount);
    const QImage& low = blurred(from, coarse);
    const QImage& high = blurred(to, coarse, toOpacity);
    const QString mixedKey = QStringLiteral("%1 %2 %3 %4").arg(from).arg(to).arg(coarse).arg(toOpacity);
    // Drawn pixel for pixel, every frame of the fade blends only what either end shows; the clear
    // rest (the space between panes, say) is left alone. (Stretched, the pictures are drawn whole.)
    const bool inParts = landsPixelForPixel(painter, QRectF(bounds.topLeft(), low.deviceIndependentSize()),
                                            QSizeF(low.size()));
    if (inParts && mixedKey != partsKey_) {
        partsKey_ = mixedKey;
        mixedParts_ = visibleParts({&low, &high});
    }
    auto draw = [&](QPainter& p, const QPointF& at, const QImage& image) {
        if (inParts)
            drawImagePartsInBands(p, at, image, mixedParts_);
        else
            drawImageInBands(p, at, image);
    };
    if (step == 0 || step == fadeSteps) {
        draw(painter, bounds.topLeft(), step == 0 ? low : high);
        return;
    }
    if (mixedKey != mixedKey_ || step != mixedStep_) {
        // The raster engine's own blend: Source at an opacity mixes two pictures pixel by pixel,
        // on vector units. A fade moves a step or two a frame: the next mix is the kept one moved
        // towards the end it goes to, one blend instead of a copy and a blend of pictures too
        // large for the cache. (Each step rounds anew; the kept ends are drawn as they are.)
        const bool continues = mixedKey == mixedKey_ && mixedStep_ > 0 && mixedStep_ < fadeSteps;
        const bool rising = !continues || step > mixedStep_;
        if (!continues) {
            reuse(mixed_, low.size());
            mixed_.setDevicePixelRatio(low.devicePixelRatio());
            std::memcpy(mixed_.bits(), low.constBits(), std::size_t(low.sizeInBytes()));
            mixedStep_ = 0;
        }
        QPainter mix(&mixed_);
        mix.setCompositionMode(QPainter::CompositionMode_Source);
        mix.setOpacity(rising ? double(step - mixedStep_) / (fadeSteps - mixedStep_)
                              : double(mixedStep_ - step) / mixedStep_);
        draw(mix, QPointF(0, 0), rising ? high : low);
        mix.end();
        mixedKey_ = mixedKey;
        mixedStep_ = step;
    }
    draw(painter, bounds.topLeft(), mixed_);
}

void OnboardingLayerCache::paintCrossFaded(QPainter& painter, const QRectF& bounds, const QString& key,
                                           double radius, double amount,
                                           const std::function<void(QPainter&)>& draw, bool coarse,
                                           double blurredOpacity) {
    if (drawsDirectly) {
        const double shown = std::clamp(amount, 0.0, 1.0);
        drawBlurred(painter, bounds,
                    OnboardingBlurSlideModifier{0, 0, radius * shown, 1 - (1 - blurredOpacity) * shown, 1},
                    draw);
        return;
    }
    image(painter, bounds, key, draw);
    paintBetween(painter, bounds, 0, radius, amount, coarse, blurredOpacity);
}

void OnboardingLayerCache::paintTransition(QPainter& painter, const QRectF& bounds, const QString& key,
                                           const OnboardingBlurSlideModifier& look, double blur,
                                           const std::function<void(QPainter&)>& draw) {
    if (drawsDirectly) {
        drawBlurred(painter, bounds, look, draw);
        return;
    }
    const double alpha = std::clamp(look.opacity, 0.0, 1.0);
    if (alpha <= 0.001 || look.scale <= 0)
        return;
    painter.save();
    painter.setTransform(look.transform(bounds), true);
    painter.setOpacity(painter.opacity() * alpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double margin = transitionRoom(blur);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    if (blur < 1) {
        paint(painter, area, key, draw);
    } else {
        // Between the two kept forms nearest the look's blur: a blend of a sharp and a fully
        // blurred picture half way would show sharp edges through a haze.
        image(painter, area, key, draw);
        const double amount = std::clamp(look.blur / blur, 0.0, 1.0);
        const auto& levels = transitionLevels;
        std::size_t k = 0;
        while (k < 2 && amount > levels[k + 1])
            ++k;
        paintBetween(painter, area, levels[k] * blur, levels[k + 1] * blur,
                     (amount - levels[k]) / (levels[k + 1] - levels[k]), true);
    }
    painter.restore();
}

void OnboardingLayerCache::clear() {
    layer_.clear();
    mixedKey_.clear();
    partsKey_.clear();
    imageParts_.reset();
    small_ = QImage();
    blurred_.clear();
    mixed_ = QImage();
}

} // namespace corvelle
