#include "CorvelleUIKit/RasterBands.h"

#include "CorvelleUIKit/ScaledBlend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <sched.h>

namespace corvelle {

namespace {

// The raster engine splits a blend of 96 spans or more; a scaled picture's antialiased edges
// make up to three spans a row.
constexpr int bandRows = 24;

bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

// Runs `draw` once for each band of bandRows whole device rows of `covered` (device pixels), the
// painter clipped to it: every pixel is drawn once, as by one draw. The painter's device
// transform must be invertible.
void inDeviceBands(QPainter& painter, const QRectF& covered, const std::function<void()>& draw) {
    const QTransform back = painter.deviceTransform().inverted();
    const double left = std::floor(covered.left()) - 1, right = std::ceil(covered.right()) + 1;
    const int bottom = int(std::ceil(covered.bottom()));
    for (int top = int(std::floor(covered.top())); top < bottom; top += bandRows) {
        painter.save();
        painter.setClipRect(back.mapRect(QRectF(left, top, right - left, bandRows)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

// A stretched picture covering this many device pixels or more is drawn in two halves at once, the
// lower on a helper thread: a window's worth takes milliseconds on one processor.
constexpr double splitPixels = 256.0 * 1024;

// Whether this thread may run on more than one processor now: on one, a second half only adds
// the hand-over.
bool severalProcessors() {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

// The helper thread: one, of its own, so that the half never waits behind the global pool's work.
QThreadPool& helperThread() {
    static QThreadPool pool;
    static const bool made = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)made;
    return pool;
}

// The image the painter draws straight onto through the raster engine; none when it draws otherwise.
QImage* rasterImage(const QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster)
        return nullptr;
    return static_cast<QImage*>(device);
}

// The pixels of `canvas`, the image the painter draws onto, that a draw may change: within the
// engine's system clip (a window's repaint) and the painter's own clip. None when the painter's
// clip is not one rectangle on whole device pixels: bands cut only such a clip as one draw does.
std::optional<QRegion> deviceClip(const QPainter& painter, const QImage& canvas) {
    QRegion clip(QRect(QPoint(0, 0), canvas.size()));
    if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty())
        clip &= system;
    if (painter.hasClipping()) {
        const QRectF own = painter.deviceTransform().mapRect(painter.clipBoundingRect());
        if (painter.clipRegion().rectCount() > 1 || !whole(own.left()) || !whole(own.top()) ||
            !whole(own.right()) || !whole(own.bottom()))
            return std::nullopt;
        clip &= own.toRect();
    }
    return clip;
}

// Draws `source` of `image` stretched into `target` as inDeviceBands would, the rows of `covered`
// (device pixels) below its middle on the helper thread, each half on rows of its own. False,
// drawing nothing, when the painter does not draw through the raster engine straight onto an
// image, its clip is not a rectangle, the picture is small or there is one processor to draw on.
bool drawInTwoHalves(QPainter& painter, const QRectF& covered, const QRectF& target, const QImage& image,
                     const QRectF& source) {
    const QImage* drawnOnto = rasterImage(painter);
    if (!drawnOnto || covered.width() * covered.height() < splitPixels || !severalProcessors())
        return false;
    const QImage& canvas = *drawnOnto;
    const std::optional<QRegion> clip = deviceClip(painter, canvas);
    if (!clip)
        return false;
    const QTransform transform = painter.deviceTransform();
    const int top = std::max(0, int(std::floor(covered.top())));
    const int bottom = std::min(canvas.height(), int(std::ceil(covered.bottom())));
    const int middle = top + (bottom - top) / 2;
    if (bottom - middle < bandRows)
        return false;
    // The lower rows as an image of their own, on the same memory (constBits: the painted image
    // must not detach), and the picture without a shared reference the other thread counts.
    const qsizetype rowBytes = canvas.bytesPerLine();
    QImage lower(const_cast<uchar*>(canvas.constBits()) + rowBytes * middle, canvas.width(), bottom - middle,
                 rowBytes, canvas.format());
    const QImage picture(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                         image.format());
    const QTransform lowerTransform = transform * QTransform::fromTranslate(0, -middle);
    const QRegion lowerClip = clip->translated(0, -middle) & QRect(QPoint(0, 0), lower.size());
    const QRectF lowerCovered = covered.translated(0, -middle) & QRectF(0, 0, lower.width(), lower.height());
    const QPainter::RenderHints hints = painter.renderHints();
    const QPainter::CompositionMode mode = painter.compositionMode();
    const double opacity = painter.opacity();
    QSemaphore done;
    helperThread().start([&] {
        QPainter half(&lower);
        half.setRenderHints(hints);
        half.setCompositionMode(mode);
        half.setOpacity(opacity);
        half.setClipRegion(lowerClip);
        half.setTransform(lowerTransform);
        inDeviceBands(half, lowerCovered, [&] { half.drawImage(target, picture, source); });
        half.end();
        done.release();
    });
    painter.save();
    painter.setClipRect(
        transform.inverted().mapRect(QRectF(covered.left() - 1, top, covered.width() + 2, middle - top)),
        Qt::IntersectClip);
    inDeviceBands(painter, QRectF(covered.left(), top, covered.width(), middle - top),
                  [&] { painter.drawImage(target, image, source); });
    painter.restore();
    done.acquire();
    return true;
}

// Draws `source` of `image` stretched into `target` with the kit's own scaled blend (the pixels
// of the engine's smooth drawing), in bands shared with the helper thread when it is large. False,
// drawing nothing, where the engine would draw otherwise (see ScaledBlend::prepare) or the painter
// does not draw straight onto an image, smoothly and without antialiasing (which fades the
// picture's edges), within one rectangle.
bool drawScaledBlend(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    QImage* canvas = rasterImage(painter);
    if (!canvas || !painter.testRenderHint(QPainter::SmoothPixmapTransform) ||
        painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const std::optional<QRegion> clip = deviceClip(painter, *canvas);
    if (!clip || clip->rectCount() > 1)
        return false;
    const std::optional<ScaledBlend> blend =
        ScaledBlend::prepare(*canvas, painter.deviceTransform(), target, image, source, painter.opacity(),
                             painter.compositionMode(), clip->boundingRect());
    if (!blend)
        return false;
    const QRect pixels = blend->pixels();
    if (double(pixels.width()) * pixels.height() < splitPixels)
        blend->drawRows(pixels.top(), pixels.bottom() + 1);
    else
        inBandsOnTwoThreads(pixels.height(), bandRows, [&](int first, int end) {
            blend->drawRows(pixels.top() + first, pixels.top() + end);
        });
    return true;
}

} // namespace

void inBandsOnTwoThreads(int rows, int bandRows, const std::function<void(int, int)>& work) {
    struct Shared {
        std::atomic<int> next{0}, finished{0};
    };
    const int bands = (rows + bandRows - 1) / bandRows;
    const auto shared = std::make_shared<Shared>();
    // A helper that starts after the last band was taken finds none and never touches `work`.
    const auto takeBands = [shared, bands, bandRows, rows, &work] {
        for (int band = shared->next++; band < bands; band = shared->next++) {
            work(band * bandRows, std::min(rows, (band + 1) * bandRows));
            ++shared->finished;
            shared->finished.notify_all();
        }
    };
    if (bands > 1 && severalProcessors())
        helperThread().start([takeBands] { takeBands(); });
    takeBands();
    for (int finished = shared->finished; finished < bands; finished = shared->finished)
        shared->finished.wait(finished);
}

bool landsPixelForPixel(const QPainter& painter, const QRectF& target, QSizeF pixels) {
    const QTransform device = painter.deviceTransform();
    const QRectF covered = device.mapRect(target);
    return device.type() <= QTransform::TxScale && std::abs(covered.width() - pixels.width()) < 1e-6 &&
           std::abs(covered.height() - pixels.height()) < 1e-6 && whole(covered.left()) &&
           whole(covered.top());
}

namespace {

// The device pixels `bounds` (painter coordinates) touches under `device`; none when it turns or
// is in perspective.
std::optional<QRect> touchedPixels(const QTransform& device, const QRectF& bounds) {
    // An edge a rounding error off a pixel's takes no more.
    const QRectF mapped = device.mapRect(bounds);
    const QRect pixels(
        QPoint(int(std::floor(mapped.left() + 1e-6)), int(std::floor(mapped.top() + 1e-6))),
        QPoint(int(std::ceil(mapped.right() - 1e-6)) - 1, int(std::ceil(mapped.bottom() - 1e-6)) - 1));
    if (device.type() > QTransform::TxScale || !device.isInvertible() || pixels.isEmpty())
        return std::nullopt;
    return pixels;
}

// The clip a window's repaint of several rectangles adds below the painter's own (the engine's
// system clip), in device pixels. Empty when there is none or it is one rectangle: the engine
// blits within a rectangle as fast as without a clip, but blends under any other clip span by span.
QRegion raggedSystemClip(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    QRegion clip = engine ? engine->systemClip() : QRegion();
    return clip.rectCount() > 1 ? clip : QRegion();
}

// The device pixels `target` touches with one to spare on every side, in painter coordinates, when
// the painter's clip and the system clip cover them all: then they change none of the picture's
// pixels. A window's rounded clip around a card inside it, say.
std::optional<QRectF> insideClip(const QPainter& painter, const QRectF& target, const QRegion& system) {
    const QTransform device = painter.deviceTransform();
    const std::optional<QRect> touched = touchedPixels(device, target);
    if (!touched)
        return std::nullopt;
    const QRect pixels = touched->adjusted(-1, -1, 1, 1);
    if (!system.isEmpty() && !(QRegion(pixels) - system).isEmpty())
        return std::nullopt;
    const QRectF spare = device.inverted().mapRect(QRectF(pixels));
    // The clip's outline costs far more than its bounds, which most pictures reach past.
    if (painter.hasClipping() &&
        !(painter.clipBoundingRect().contains(spare) && painter.clipPath().contains(spare)))
        return std::nullopt;
    return spare;
}

// Whether no device pixel `target` touches is within the bounds of the painter's clip or within
// the system clip, a pixel to spare for an antialiased edge: then nothing of it shows.
bool outsideClip(const QPainter& painter, const QRectF& target, const QRegion& system) {
    const QTransform device = painter.deviceTransform();
    const QRectF covered = device.mapRect(target);
    if (painter.hasClipping() &&
        !device.mapRect(painter.clipBoundingRect()).adjusted(-1, -1, 1, 1).intersects(covered))
        return true;
    return !system.isEmpty() && !system.intersects(covered.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Memory for a picture a frame draws into and lets go of at once, kept for the next frame's:
// fresh memory for a large picture is faulted in page by page, which costs more than drawing it.
// One block per depth of such pictures inside each other's drawing.
class ScratchMemory {
public:
    ScratchMemory() {
        Blocks& blocks = ScratchMemory::blocks();
        if (blocks.inUse == blocks.memory.size())
            blocks.memory.emplace_back();
        block_ = &blocks.memory[blocks.inUse++];
    }
    ~ScratchMemory() { --blocks().inUse; }
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;

    // A picture of `size` on this memory, valid while it lives; its pixels are left as they were.
    QImage picture(QSize size) {
        const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
        if (block_->size() < bytes)
            block_->resize(bytes);
        return QImage(block_->data(), size.width(), size.height(), size.width() * 4,
                      QImage::Format_ARGB32_Premultiplied);
    }

private:
    struct Blocks {
        std::deque<std::vector<uchar>> memory; // a deque: a block added leaves the others where they are
        std::size_t inUse = 0;
    };
    static Blocks& blocks() {
        thread_local Blocks kept;
        return kept;
    }
    std::vector<uchar>* block_;
};

// A picture of the device pixels `bounds` (painter coordinates) touches, with what `draw` paints
// there through a painter that draws as `painter` would, onto clear pixels or, without `clear`,
// onto pixels only the picture's rim of which is cleared. None when the painter is turned or in
// perspective, or `bounds` touches no pixel; `draw` is not called then. On `scratch`, the picture
// lives as long as it.
std::optional<DevicePicture> devicePicture(const QPainter& painter, const QRectF& bounds, bool clear,
                                           const std::function<void(QPainter&)>& draw,
                                           ScratchMemory* scratch = nullptr) {
    const QTransform device = painter.deviceTransform();
    const std::optional<QRect> pixels = touchedPixels(device, bounds);
    if (!pixels)
        return std::nullopt;
    DevicePicture picture{scratch ? scratch->picture(pixels->size())
                                  : QImage(pixels->size(), QImage::Format_ARGB32_Premultiplied),
                          pixels->topLeft(), device.inverted().mapRect(QRectF(*pixels))};
    QImage& image = picture.image;
    if (clear) {
        image.fill(Qt::transparent);
    } else {
        const int width = image.width(), height = image.height();
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(0)), width, 0);
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(height - 1)), width, 0);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            row[0] = row[width - 1] = 0;
        }
    }
    QPainter inner(&image);
    inner.setRenderHints(painter.renderHints());
    inner.setTransform(device * QTransform::fromTranslate(-pixels->left(), -pixels->top()));
    draw(inner);
    return picture;
}

// Draws `source` of `image` into `target` once per band of device rows. A picture drawn pixel for
// pixel onto whole pixels is drawn without smoothing: smoothing would sample every pixel at its
// own centre, so the engine's plain blend gives the same pixels, by itself; inside a clip, the
// engine blends it span by span, so it is drawn in strips of its own rows (each pixel blended as
// in one draw). A stretched picture is drawn once per band, clipped to the band; drawn once as it
// is when the target is low enough, turned or in perspective (a band would not be a rectangle of
// whole pixels). Under the painter's own clip (a band of an antialiased clip is not cut on the same
// pixels) it is stretched onto a picture of the device's pixels first, and that picture drawn
// pixel for pixel: within a level or two of one draw. `clipped`: whether a clip may cut the picture.
void drawBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source,
               bool clipped);

// As above, after asking the painter's clip and the window's repaint whether they cut the picture.
void inBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    const QRegion system = raggedSystemClip(painter);
    if (!painter.hasClipping() && system.isEmpty()) {
        drawBands(painter, target, image, source, false);
        return;
    }
    if (outsideClip(painter, target, system))
        return;
    if (const std::optional<QRectF> spare = insideClip(painter, target, system)) {
        // Clipped to the picture's own rectangle rather than not at all: a window's repaint clips
        // to its region besides (the engine's system clip), and a rectangle inside one of that
        // region's rectangles is what lets the engine blit.
        painter.save();
        painter.setClipRect(*spare);
        drawBands(painter, target, image, source, false);
        painter.restore();
        return;
    }
    drawBands(painter, target, image, source, true);
}

void drawBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source,
               bool clipped) {
    if (landsPixelForPixel(painter, target, source.size()) &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (!clipped) {
            painter.drawImage(target, image, source);
        } else {
            const double pointsARow = target.height() / source.height();
            for (double top = 0; top < source.height(); top += bandRows) {
                const double rows = std::min<double>(bandRows, source.height() - top);
                painter.drawImage(
                    QRectF(target.left(), target.top() + top * pointsARow, target.width(), rows * pointsARow),
                    image, QRectF(source.left(), source.top() + top, source.width(), rows));
            }
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        return;
    }
    if (drawScaledBlend(painter, target, image, source))
        return;
    const QTransform device = painter.deviceTransform();
    const QRectF covered = device.mapRect(target);
    const bool scaledOnly = device.type() <= QTransform::TxScale;
    if (scaledOnly && clipped && covered.height() > bandRows &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        // The stretched picture replaces every pixel whose centre it covers: only the rim of
        // pixels it may just touch is cleared, not the whole picture.
        ScratchMemory scratch;
        const std::optional<DevicePicture> picture = devicePicture(
            painter, target, false,
            [&](QPainter& inner) {
                inner.setCompositionMode(QPainter::CompositionMode_Source);
                inBands(inner, target, image, source);
            },
            &scratch);
        if (picture) {
            inBands(painter, picture->target, picture->image, QRectF(picture->image.rect()));
            return;
        }
    }
    if (!scaledOnly || !device.isInvertible() || covered.height() <= bandRows) {
        painter.drawImage(target, image, source);
        return;
    }
    if (drawInTwoHalves(painter, covered, target, image, source))
        return;
    if (clipped)
        painter.drawImage(target, image, source);
    else
        inDeviceBands(painter, covered, [&] { painter.drawImage(target, image, source); });
}

} // namespace

void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    inBands(painter, target, image, source);
}

void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image) {
    inBands(painter, target, image, QRectF(image.rect()));
}

void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image) {
    inBands(painter, QRectF(at, image.deviceIndependentSize()), image, QRectF(image.rect()));
}

void fillRectInBands(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    const QTransform device = painter.deviceTransform();
    const QRectF covered = device.mapRect(rect);
    if (device.type() > QTransform::TxScale || !device.isInvertible() || covered.height() <= bandRows) {
        painter.fillRect(rect, brush);
        return;
    }
    inDeviceBands(painter, covered, [&] { painter.fillRect(rect, brush); });
}

std::optional<QRectF> onDevicePixels(const QPainter& painter, const QRectF& bounds) {
    return onDevicePixels(painter.deviceTransform(), bounds);
}

std::optional<QRectF> onDevicePixels(const QTransform& device, const QRectF& bounds) {
    if (const std::optional<QRect> pixels = touchedPixels(device, bounds))
        return device.inverted().mapRect(QRectF(*pixels));
    return std::nullopt;
}

std::optional<DevicePicture> paintOnDevicePixels(const QPainter& painter, const QRectF& bounds,
                                                 const std::function<void(QPainter&)>& draw) {
    return devicePicture(painter, bounds, true, draw);
}

void drawFaded(QPainter& painter, const QRectF& bounds, double opacity,
               const std::function<void(QPainter&)>& draw) {
    if (opacity <= 0)
        return;
    ScratchMemory scratch;
    const std::optional<DevicePicture> picture = devicePicture(painter, bounds, true, draw, &scratch);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    if (picture)
        drawImageInBands(painter, picture->target, picture->image);
    else
        draw(painter);
    painter.restore();
}

std::vector<QRect> visibleParts(std::initializer_list<const QImage*> images) {
    const QImage* first = *images.begin();
    const int width = first->width(), height = first->height();
    // Which columns hold anything: every pixel of a column or-ed, a pass the compiler makes whole
    // vectors at a time. A part's top and bottom are then its first and last rows holding any.
    std::vector<QRgb> column(std::size_t(width), 0);
    for (const QImage* image : images)
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = 0; x < width; ++x)
                column[std::size_t(x)] |= row[x];
        }
    auto shown = [&](int x) { return qAlpha(column[std::size_t(x)]) != 0; };
    auto holds = [&](int y, int left, int right) {
        for (const QImage* image : images) {
            const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = left; x <= right; ++x)
                if (qAlpha(row[x]) != 0)
                    return true;
        }
        return false;
    };
    // Clear gaps narrower than this are kept inside a part: a part costs a draw of its own.
    constexpr int smallestGap = 32;
    std::vector<QRect> parts;
    int x = 0;
    while (x < width) {
        if (!shown(x)) {
            ++x;
            continue;
        }
        int end = x, clear = 0;
        for (int k = x; k < width && clear < smallestGap; ++k) {
            if (shown(k)) {
                clear = 0;
                end = k;
            } else {
                ++clear;
            }
        }
        int low = 0, high = height - 1;
        while (!holds(low, x, end))
            ++low;
        while (!holds(high, x, end))
            --high;
        parts.emplace_back(QPoint(x, low), QPoint(end, high));
        x = end + 1;
    }
    return parts;
}

void drawImagePartsInBands(QPainter& painter, const QPointF& at, const QImage& image,
                           const std::vector<QRect>& parts) {
    const QRectF target(at, image.deviceIndependentSize());
    if (!landsPixelForPixel(painter, target, QSizeF(image.size()))) {
        drawImageInBands(painter, at, image);
        return;
    }
    const double ratio = image.devicePixelRatio();
    for (const QRect& part : parts)
        inBands(painter, QRectF(at + QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio), image,
                QRectF(part));
}

} // namespace corvelle
