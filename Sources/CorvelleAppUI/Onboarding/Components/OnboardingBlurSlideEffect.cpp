#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"

#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"
#include "CorvelleUIKit/ScratchImage.h"

#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace corvelle {

namespace {

// The finest blurred picture, in pixels a point.
constexpr double finestBlurred = 0.5;

// The largest blur of the effects whose widgets are being drawn (main thread only).
double enclosingBlur = 0;
// Draws of effects with a blur of their own: what those draw depends on the blur they are drawn
// under, so a picture holding one is not kept (main thread only).
quint64 blurredDraws = 0;

OnboardingBlurSlideModifier mix(const OnboardingBlurSlideModifier& from,
                                const OnboardingBlurSlideModifier& to, double amount) {
    const auto at = [amount](double a, double b) { return a + (b - a) * amount; };
    return {at(from.x, to.x), at(from.y, to.y), std::max(0.0, at(from.blur, to.blur)),
            at(from.opacity, to.opacity), at(from.scale, to.scale)};
}

// How far outside its rectangle a widget drawn under `value` may reach.
double reachOf(const OnboardingBlurSlideModifier& value, const QSizeF& size) {
    const double grown = std::max(0.0, value.scale - 1) * std::max(size.width(), size.height()) / 2;
    return std::max(std::abs(value.x), std::abs(value.y)) + std::ceil(value.blur * 1.5) + grown;
}

// The rectangle of `image`'s pixels that are not clear; empty when all are.
QRect heldPixels(const QImage& image) {
    const int width = image.width(), height = image.height();
    const auto row = [&](int y) { return reinterpret_cast<const quint32*>(image.constScanLine(y)); };
    // Whole rows tested at once (without stopping early, so that it runs on vector units).
    const auto clear = [&](int y) {
        const quint32* pixels = row(y);
        quint32 any = 0;
        for (int x = 0; x < width; ++x)
            any |= pixels[x];
        return any == 0;
    };
    int top = 0;
    while (top < height && clear(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (clear(bottom))
        --bottom;
    // Each row looked at only up to what the rows before already hold.
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const quint32* pixels = row(y);
        int x = 0;
        while (x < left && pixels[x] == 0)
            ++x;
        left = std::min(left, x);
        x = width - 1;
        while (x > right && pixels[x] == 0)
            --x;
        right = std::max(right, x);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

OnboardingBlurSlideEffect::OnboardingBlurSlideEffect(QWidget* widget)
    : QGraphicsEffect(widget), widget_(widget) {
    widget->installEventFilter(this);
}

OnboardingBlurSlideEffect& OnboardingBlurSlideEffect::on(QWidget* widget) {
    if (OnboardingBlurSlideEffect* found = find(widget))
        return *found;
    auto* effect = new OnboardingBlurSlideEffect(widget);
    widget->setGraphicsEffect(effect);
    return *effect;
}

OnboardingBlurSlideEffect* OnboardingBlurSlideEffect::find(const QWidget* widget) {
    return qobject_cast<OnboardingBlurSlideEffect*>(widget->graphicsEffect());
}

void OnboardingBlurSlideEffect::reveal(QLayout* layout, double delay, double offset) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            reveal(widget, delay, offset);
        else if (QLayout* inner = item->layout())
            reveal(inner, delay, offset);
    }
}

void OnboardingBlurSlideEffect::reveal(QWidget* widget, double delay, double offset) {
    OnboardingBlurSlideEffect& effect = on(widget);
    effect.reveal_.emplace(delay, offset);
    effect.revealStarted_ = false;
    effect.refreshBounds();
    effect.wake();
    if (widget->isVisible()) {
        // Already on screen: it floats in from now.
        QEvent shown(QEvent::Show);
        effect.eventFilter(widget, &shown);
    }
}

Clock::TimePoint OnboardingBlurSlideEffect::now() const {
    return widget_ ? EnvironmentValues::at(widget_).clock->now() : Clock::TimePoint{};
}

void OnboardingBlurSlideEffect::shake() {
    ++shakes_;
    if (widget_ && widget_->isVisible() && !EnvironmentValues::at(widget_).snapshot) {
        // From where the last one stands, one whole step further.
        shake_.set(shakes_ - 1);
        shake_.animate(shakes_, Curve::linear(0.4), now());
    } else {
        shake_.set(shakes_);
    }
    refreshBounds();
    wake();
    followFrames();
}

double OnboardingBlurSlideEffect::shakeOffset(Clock::TimePoint now) const {
    return 7 * std::sin(shake_.value(now) * std::numbers::pi * 4);
}

OnboardingBlurSlideModifier OnboardingBlurSlideEffect::value(Clock::TimePoint now) const {
    OnboardingBlurSlideModifier own = mix(from_, to_, progress_.value(now));
    if (shake_.isAnimating(now))
        own.x += shakeOffset(now);
    if (!reveal_)
        return own;
    const OnboardingBlurSlideModifier revealed = reveal_->at(now);
    return {own.x + revealed.x, own.y + revealed.y, own.blur + revealed.blur, own.opacity * revealed.opacity,
            own.scale * revealed.scale};
}

bool OnboardingBlurSlideEffect::isAnimating(Clock::TimePoint now) const {
    return progress_.isAnimating(now) || shake_.isAnimating(now) || (reveal_ && reveal_->isAnimating(now));
}

void OnboardingBlurSlideEffect::setValue(const OnboardingBlurSlideModifier& value) {
    from_ = to_ = value;
    progress_.set(1);
    refreshBounds();
    wake();
}

void OnboardingBlurSlideEffect::animate(const OnboardingBlurSlideModifier& target, const Curve& curve,
                                        double delay) {
    const Clock::TimePoint at = now();
    from_ = value(at);
    to_ = target;
    progress_.set(0);
    progress_.animate(1, curve, at, delay);
    refreshBounds();
    wake();
    followFrames();
}

void OnboardingBlurSlideEffect::setStill(bool still) {
    still_ = still;
    stillSharp_ = QImage();
    live_ = QPixmap();
    stillSmall_ = {};
}

void OnboardingBlurSlideEffect::setStill(QImage picture) {
    setStill(true);
    stillSharp_ = std::move(picture);
    stillHeld_ = heldPixels(stillSharp_);
    stillSource_ = widget_ ? widget_->rect() : QRect();
}

void OnboardingBlurSlideEffect::setBackdrop(std::function<void(QPainter&, const QRectF&)> paint,
                                            double reach) {
    backdrop_ = std::move(paint);
    backdropReach_ = reach;
    refreshBounds();
    wake();
}

void OnboardingBlurSlideEffect::setOverlay(std::function<void(QPainter&, const QRectF&)> paint,
                                           double reach) {
    overlay_ = std::move(paint);
    overlayReach_ = reach;
    refreshBounds();
    wake();
}

bool OnboardingBlurSlideEffect::isSettled(Clock::TimePoint now) const {
    if (backdrop_ || overlay_ || (reveal_ && !revealStarted_) || shake_.isAnimating(now))
        return false;
    const OnboardingBlurSlideModifier look = value(now);
    if (!isAnimating(now))
        return look == OnboardingBlurSlideModifier::identity();
    // Still moving to its place, but by too little for anyone to see: the last half point of a
    // spring's way is not worth drawing the widget through an image on every frame of it. (A
    // move away from its place starts there.)
    if (!(to_ == OnboardingBlurSlideModifier::identity()))
        return false;
    const QSizeF size = widget_ ? QSizeF(widget_->size()) : QSizeF();
    return std::abs(look.x) <= 0.5 && std::abs(look.y) <= 0.5 && look.blur <= 0.2 && look.opacity >= 0.99 &&
           std::abs(look.scale - 1) * std::max(size.width(), size.height()) / 2 <= 0.5;
}

bool OnboardingBlurSlideEffect::isMoving(Clock::TimePoint now) const {
    return isAnimating(now) && !isSettled(now);
}

void OnboardingBlurSlideEffect::wake() {
    // A settled effect stands aside, so the widget paints straight through without an image.
    setEnabled(!isSettled(now()));
    update();
}

void OnboardingBlurSlideEffect::standAsideWhenSettled() {
    settleCall_.schedule();
}

void OnboardingBlurSlideEffect::refreshBounds() {
    const QSizeF size = widget_ ? QSizeF(widget_->size()) : QSizeF();
    double reach = std::max(reachOf(from_, size), reachOf(to_, size)) +
                   std::max(backdropReach_, overlayReach_) + (shakes_ > 0 ? 7 : 0);
    if (reveal_)
        reach += reachOf(reveal_->hidden(), size);
    if (reach != reach_) {
        reach_ = reach;
        updateBoundingRect();
    }
}

QRectF OnboardingBlurSlideEffect::boundingRectFor(const QRectF& rect) const {
    // A spring may overshoot its target a little: some room beyond the reach of both ends.
    const double margin = reach_ > 0 ? reach_ * 1.2 + 2 : 0;
    return rect.adjusted(-margin, -margin, margin, margin);
}

void OnboardingBlurSlideEffect::followFrames() {
    if (!widget_)
        return;
    // Repainted as the effect's own update: one the widget's kept picture survives (an update
    // of the widget itself, or of anything inside it, drops it).
    QPointer<OnboardingBlurSlideEffect> self(this);
    FrameDriver::of(widget_).follow(widget_, widget_, [self] {
        if (!self)
            return false;
        self->update();
        return self->isMoving(self->now());
    });
}

bool OnboardingBlurSlideEffect::keepsLive(const QRect& source, const QSize& pixels, double ratio) const {
    return !live_.isNull() && !live_.isDetached() && liveSource_ == source && live_.size() == pixels &&
           live_.devicePixelRatio() == ratio;
}

QImage OnboardingBlurSlideEffect::drawLive(const QRect& source, const QSize& pixels, double ratio) {
    live_ = QPixmap();
    // Qt files the picture sourcePixmap makes in the pixmap cache and takes it out again as soon
    // as the widget, or anything inside it, asks to be repainted, is shown, hidden, moved or
    // resized: the kept picture is current while the cache shares it. Only while the widget is
    // on screen (a hidden widget's updates go nowhere), and not a picture that would crowd the
    // cache.
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    if (!widget_->isVisible() || bytes > qint64(QPixmapCache::cacheLimit()) * 1024 / 4)
        return {};
    const quint64 blurredBefore = blurredDraws;
    QPoint offset;
    QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    if (offset != source.topLeft() || picture.size() != pixels || picture.devicePixelRatio() != ratio)
        return {};
    QImage image = picture.toImage();
    liveHeld_ = heldPixels(image);
    if (blurredDraws == blurredBefore) {
        live_ = std::move(picture);
        liveSource_ = source;
    }
    return image;
}

void OnboardingBlurSlideEffect::draw(QPainter* painter) {
    const Clock::TimePoint at = now();
    const OnboardingBlurSlideModifier look = value(at);
    if (isSettled(at))
        standAsideWhenSettled();
    else if (isAnimating(at))
        followFrames();
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    if (look.opacity <= 0.001 || look.scale <= 0 || bounds.isEmpty() || !widget_)
        return;
    if (look.blur > 0)
        ++blurredDraws;
    // A blur far smaller than one the widget is drawn under is lost in it.
    const double blur = look.blur > enclosingBlur / 2 ? look.blur : 0;
    // Always through an image of the widget, also at the identity: drawing the widget straight
    // onto the painter (drawSource) places it twice as far from the window's origin when the
    // window is rendered into an image. The image is the one sourcePixmap makes: kept while
    // nothing in the widget changes (drawLive), else drawn into memory kept from frame to frame
    // (a fresh picture of a page each frame faults in its pages).
    const QRect source = bounds.toAlignedRect();
    const double ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    const QSize sharpPixels = (QSizeF(source.size()) * ratio).toSize().expandedTo(QSize(1, 1));
    const bool keptStill = still_ && stillSource_ == source && stillSharp_.size() == sharpPixels &&
                           stillSharp_.devicePixelRatio() == ratio;
    // A kept picture's mixed frames go into a copy of it: in the same memory, which
    // the pages drawn ahead and the way in use at this size (first used at the third level, a
    // window-wide picture's memory would be faulted in on the first frame of the first change).
    ScratchImage sharpScratch(sharpPixels);
    const auto underOwnBlur = [&](const auto& draw) {
        const double outer = enclosingBlur;
        enclosingBlur = std::max(outer, blur);
        draw();
        enclosingBlur = outer;
    };
    const auto renderInto = [&](QImage& image) {
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        underOwnBlur([&] { widget_->render(&image, -source.topLeft(), QRegion(), QWidget::DrawChildren); });
    };
    // A live widget's picture of the last frame while nothing in it changed since, else drawn
    // anew (kept if it may be).
    QImage live;
    if (still_ && !keptStill) {
        stillSharp_ = QImage(sharpPixels, QImage::Format_ARGB32_Premultiplied);
        stillSource_ = source;
        stillSmall_ = {};
        renderInto(stillSharp_);
        stillHeld_ = heldPixels(stillSharp_);
    } else if (!still_ && keepsLive(source, sharpPixels, ratio)) {
        live = live_.toImage();
    } else if (!still_) {
        underOwnBlur([&] { live = drawLive(source, sharpPixels, ratio); });
        if (live.isNull())
            renderInto(sharpScratch.image());
    }
    // A kept picture is not drawn into: the frames after use it too.
    const bool kept = still_ || !live.isNull();
    const QImage& full = still_ ? stillSharp_ : kept ? live : sharpScratch.image();
    // Only the pixels that hold anything, with room around them for the blur to spread into, are
    // blurred, mixed and drawn: the parts of a page still on their way in leave most of its
    // picture clear. On whole points; all of it with something drawn around the widget.
    QRect held = full.rect();
    const int pixelsAPoint = int(std::round(ratio));
    if (!backdrop_ && !overlay_ && std::abs(ratio - pixelsAPoint) < 1e-6) {
        const QRect pixels = still_ ? stillHeld_ : kept ? liveHeld_ : heldPixels(full);
        if (pixels.isEmpty())
            return;
        // From an even point, as the full picture: its half-resolution copies fall on the same pixels.
        const int room = int(std::ceil(blur * 1.5)) + 5;
        const QSize points = full.size() / pixelsAPoint;
        const int left = std::max(0, pixels.left() / pixelsAPoint - room) & ~1;
        const int top = std::max(0, pixels.top() / pixelsAPoint - room) & ~1;
        const int right = std::min(points.width(), pixels.right() / pixelsAPoint + 1 + room);
        const int bottom = std::min(points.height(), pixels.bottom() / pixelsAPoint + 1 + room);
        held = QRect(left * pixelsAPoint, top * pixelsAPoint, (right - left) * pixelsAPoint,
                     (bottom - top) * pixelsAPoint);
    }
    // A view of those pixels (the kept pictures are not copied).
    QImage sharp(const_cast<uchar*>(full.constBits()) + held.top() * full.bytesPerLine() + held.left() * 4,
                 held.width(), held.height(), full.bytesPerLine(), full.format());
    sharp.setDevicePixelRatio(ratio);
    const QRectF imageRect(QPointF(source.topLeft()) + QPointF(held.topLeft()) / ratio,
                           QSizeF(held.size()) / ratio);
    const auto around = [&](QPainter& p, const std::function<void(QPainter&, const QRectF&)>& paint) {
        if (!paint)
            return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, bounds);
        p.restore();
    };
    const auto content = [&](QPainter& p, const QImage& image) {
        around(p, backdrop_);
        drawImageInBands(p, imageRect, image, QRectF(image.rect()));
        around(p, overlay_);
    };
    // Draws the content into a clear picture at `scale` pixels a point, `origin` at its corner.
    const auto drawScaled = [](QImage& into, double scale, QPointF origin, const auto& draw) {
        into.fill(Qt::transparent);
        QPainter scaled(&into);
        scaled.setRenderHint(QPainter::SmoothPixmapTransform);
        scaled.scale(scale, scale);
        scaled.translate(-origin);
        draw(scaled);
    };
    // What a blurred frame shrinks into a picture whose corner is `origin` (whole points): a still
    // widget's kept half-resolution copy (with what is drawn around it), made once for each way the
    // picture's pixels may fall on the widget's. At the finest blurred picture, the copy whose
    // pixels fall as the picture's, drawn pixel for pixel: the widget shrunk at once, made once.
    // Smaller, the first copy (a level or so from the widget shrunk at once).
    const auto smallContent = [&](QPainter& p, double pixelScale, QPointF origin) {
        if (!still_)
            return content(p, sharp);
        const double around = std::ceil(std::max(backdropReach_, overlayReach_));
        const QRectF held = imageRect.adjusted(-around, -around, around, around);
        const bool finest = pixelScale >= finestBlurred;
        // A point left or up of what it holds where the picture's pixels start on odd points.
        const QPoint odd =
            finest ? QPoint(int(held.left() - origin.x()) & 1, int(held.top() - origin.y()) & 1) : QPoint();
        QImage& small = stillSmall_[std::size_t(odd.x() + 2 * odd.y())];
        const QPointF corner = held.topLeft() - QPointF(odd);
        if (small.isNull()) {
            const QSizeF pixels = (held.size() + QSizeF(odd.x(), odd.y())) * finestBlurred;
            small = QImage(QSize(int(std::ceil(pixels.width())), int(std::ceil(pixels.height()))),
                           QImage::Format_ARGB32_Premultiplied);
            drawScaled(small, finestBlurred, corner, [&](QPainter& half) { content(half, sharp); });
        }
        drawImageInBands(p, QRectF(corner, QSizeF(small.size()) / finestBlurred), small,
                         QRectF(small.rect()));
    };

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(look.x, look.y);
    const QPointF centre = bounds.center();
    painter->translate(centre);
    painter->scale(look.scale, look.scale);
    painter->translate(-centre);
    painter->setOpacity(painter->opacity() * std::min(1.0, look.opacity));
    if (blur < 0.25) {
        // Moved and faded only: the image as it is.
        content(*painter, sharp);
        painter->restore();
        return;
    }
    // The rendered widget, its backdrop included, blurred as one picture. What the blur takes
    // away needs no pixels: it is drawn at about one pixel per blur / 3 points, and at most half a
    // pixel a point (a blur of a whole page at the device's resolution takes longer than a frame).
    const double margin = std::ceil(blur * 1.5);
    const double reach = std::max(backdropReach_, overlayReach_);
    // On whole points, so that a picture of it at the device's ratio lands pixel for pixel.
    QRectF area(imageRect.united(bounds.adjusted(-reach, -reach, reach, reach))
                    .adjusted(-margin, -margin, margin, margin)
                    .toAlignedRect());
    const double pixelScale = std::clamp(3 / blur, 0.25, finestBlurred);
    if (held != full.rect()) {
        // The held pixels' part of it, its pixels where the full picture's would fall: the same
        // picture, cut where it is clear.
        const double step = 1 / pixelScale;
        const auto from = [step](double start, double edge) {
            return start + step * std::floor((edge - start) / step + 1e-9);
        };
        const QRectF reached = imageRect.adjusted(-margin, -margin, margin, margin);
        area = QRectF(QPointF(from(area.left(), reached.left()), from(area.top(), reached.top())),
                      reached.bottomRight());
    }
    ScratchImage scratch(
        QSize(int(std::ceil(area.width() * pixelScale)), int(std::ceil(area.height() * pixelScale))));
    QImage& picture = scratch.image();
    // Scaled by hand: Qt takes no device pixel ratio below 1.
    drawScaled(picture, pixelScale, area.topLeft(),
               [&](QPainter& inner) { smallContent(inner, pixelScale, area.topLeft()); });
    Drawing::blur(picture, blur / 2 * pixelScale);
    const QRectF pictureRect(picture.rect());
    // Less blurred than the finest picture shows: that picture is mixed into the sharp widget, as
    // much as the widget is blurred, so that the blur eases into the sharp widget. (Source at an
    // opacity mixes two pictures pixel by pixel.) What the blur spreads past the widget's edges is
    // left out, and its backdrop and overlay are drawn sharp: a few points of haze and a shadow
    // already soft, at the end of the blur.
    const double mixed = blur * finestBlurred / 3;
    // Each pixel of the blurred picture over the points it was drawn from.
    const QRectF drawnFrom(area.topLeft(), QSizeF(picture.size()) / pixelScale);
    if (mixed < 1) {
        // The blurred picture mixed into `image`, a picture of the widget at the device's ratio.
        // Where its pixels fall on the image's pixels a whole number of them apart, it is enlarged
        // and mixed in one pass.
        const double factor = ratio / pixelScale;
        const QPointF corner = (area.topLeft() - imageRect.topLeft()) * ratio;
        const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
        const bool enlargedWhole =
            whole(factor) && factor >= 1 && factor <= 8 && whole(corner.x()) && whole(corner.y());
        const auto mixInto = [&](const QImage& under, QImage& image) {
            if (enlargedWhole) {
                Drawing::mixEnlarged(image, under, picture, int(std::round(factor)), corner.toPoint(), mixed);
                return;
            }
            if (&under != &image)
                for (int row = 0; row < under.height(); ++row)
                    std::memcpy(image.scanLine(row), under.constScanLine(row),
                                std::size_t(under.width()) * 4);
            QPainter inner(&image);
            inner.translate(-imageRect.topLeft());
            inner.setClipRect(imageRect);
            inner.setCompositionMode(QPainter::CompositionMode_Source);
            inner.setRenderHint(QPainter::SmoothPixmapTransform);
            inner.setOpacity(mixed);
            drawImageInBands(inner, drawnFrom, picture, pictureRect);
        };
        // A kept picture stays sharp for the frames after: the mix goes into a copy.
        QImage copy;
        if (kept)
            copy = QImage(sharpScratch.image().bits(), held.width(), held.height(),
                          qsizetype(held.width()) * 4, QImage::Format_ARGB32_Premultiplied);
        QImage& mixedImage = kept ? copy : sharp;
        mixedImage.setDevicePixelRatio(ratio);
        mixInto(sharp, mixedImage);
        content(*painter, mixedImage);
    } else {
        drawImageInBands(*painter, drawnFrom, picture, pictureRect);
    }
    painter->restore();
}

bool OnboardingBlurSlideEffect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Resize)
        refreshBounds();
    if (watched == widget_ && event->type() == QEvent::Show && reveal_ && !revealStarted_ &&
        !event->spontaneous()) {
        revealStarted_ = true;
        const EnvironmentValues environment = EnvironmentValues::at(widget_);
        reveal_->appear(now(),
                        {environment.reduceMotion,
                         EnvironmentValues::at(widget_, onboardingSnapshotMode) || environment.snapshot});
        update();
        followFrames();
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

} // namespace corvelle
