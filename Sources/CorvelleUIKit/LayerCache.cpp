/*
 * Keeps one drawn picture together with the key, scale and bounds it was made for, and returns it
 * as long as all three match. On a mismatch it draws anew, in pixel memory that is reused when
 * large enough; the repainting methods instead alter the kept picture in place and give it a new
 * key. Calls that come with a painter or device transform first derive the scale and move the
 * bounds onto whole pixels. The memory is reference-counted between the cache and its images,
 * which decides whether it may be drawn over.
 */
#include "CorvelleUIKit/LayerCache.h"

#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace corvelle {

namespace {
quint64 allDrawn = 0; // main thread only
} // namespace

quint64 LayerCache::picturesDrawn() {
    return allDrawn;
}

// Scale and bounds are compared exactly, so a caller should get them by the same computation each
// time. The null test matters because a cleared cache has key 0, which a caller may use too.
bool LayerCache::keeps(quint64 key, double scale, const QRectF& bounds) const {
    return !image_.isNull() && key == key_ && scale == scale_ && bounds == bounds_;
}

bool LayerCache::keeps(const QTransform& device, quint64 key, const QRectF& bounds) const {
    return keeps(key, scaleOf(device), placed(device, bounds));
}

const QImage& LayerCache::picture(quint64 key, double scale, const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints) {
    // Neither the hints nor the drawing function are compared: the key has to change with whatever
    // changes the drawing.
    if (keeps(key, scale, bounds))
        return image_;
    // Rounded to whole pixels, and at least one each way so that empty bounds still give a valid
    // image: 10 x 4.2 points at 1.5 make 15 x 6.
    const QSize pixels = (bounds.size() * scale).toSize().expandedTo(QSize(1, 1));
    // Dropped before makeRoom() so that the cache's own image no longer counts as a holder; any
    // count left beyond memory_ itself is a copy held elsewhere.
    image_ = QImage();
    makeRoom(std::size_t(pixels.width()) * 4 * std::size_t(pixels.height()));
    // The image carries its own reference to the memory, released by the cleanup function when its
    // last copy goes. A copy therefore stays valid after the cache moves on or is destroyed.
    image_ = QImage(
        memory_.get(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* held) { delete static_cast<Memory*>(held); },
        new Memory(memory_));
    key_ = key;
    scale_ = scale;
    bounds_ = bounds;
    ++drawCount_;
    ++allDrawn;
    image_.setDevicePixelRatio(scale);
    // Needed because the memory is uninitialised when new and holds the previous picture when
    // reused.
    image_.fill(Qt::transparent);
    QPainter inner(&image_);
    inner.setRenderHints(hints);
    // Lets the drawing use the same points as the view, with the bounds' corner at the image's
    // first pixel.
    inner.translate(-bounds.topLeft());
    draw(inner);
    return image_;
}

// Needs a kept picture, whose scale and bounds stay as they are. The region is in the points the
// picture was drawn in.
const QImage& LayerCache::repaint(quint64 key, const QRegion& region,
                                  const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints) {
    return drawOnKept(key, &region, draw, hints);
}

// Lays the pixels of another picture under the region, then draws on top. Null means that they
// cannot be copied pixel for pixel; the checks all come before the first write, so the kept
// picture and its key are then unchanged and the caller has to draw another way.
const QImage* LayerCache::repaintOver(quint64 key, const QRegion& region, const QImage& under, QPointF at,
                                      const std::function<void(QPainter&)>& draw,
                                      QPainter::RenderHints hints) {
    if (image_.isNull() || under.format() != QImage::Format_ARGB32_Premultiplied ||
        under.devicePixelRatio() != scale_)
        return nullptr;
    // The pixel of the kept picture a point lands on, when it lands on a pixel's corner.
    auto whole = [this](double points, double origin) -> std::optional<int> {
        const double pixel = (points - origin) * scale_;
        const double rounded = std::round(pixel);
        // The tolerance absorbs floating-point error only. At scale 1.5 from origin 0, point 4
        // lands on pixel 6, while point 3 lands on 4.5 and is refused.
        if (std::abs(pixel - rounded) > 1e-6)
            return std::nullopt;
        return int(rounded);
    };
    const std::optional<int> underLeft = whole(at.x(), bounds_.left()),
                             underTop = whole(at.y(), bounds_.top());
    if (!underLeft || !underTop)
        return nullptr;
    std::vector<QRect> pixels;
    for (const QRect& rect : region) {
        const std::optional<int> left = whole(rect.left(), bounds_.left()),
                                 top = whole(rect.top(), bounds_.top());
        // Taken from left plus width since QRect::right() is one less. At scale 2 from origin 0, a
        // rect at 3 of width 4 gives edges 6 and 14, so columns 6 to 13.
        const std::optional<int> right = whole(rect.left() + rect.width(), bounds_.left()),
                                 bottom = whole(rect.top() + rect.height(), bounds_.top());
        if (!left || !top || !right || !bottom)
            return nullptr;
        // Cut to the image, which keeps the row writes below inside its memory.
        pixels.push_back(QRect(QPoint(*left, *top), QPoint(*right - 1, *bottom - 1)) & image_.rect());
    }
    // In the kept picture's pixels, as the size of a QImage is in pixels whatever its ratio.
    const QRect reach = QRect(QPoint(*underLeft, *underTop), under.size());
    for (const QRect& rect : pixels) {
        const QRect copied = rect & reach;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            if (copied.isEmpty() || y < copied.top() || y > copied.bottom()) {
                std::fill(row + rect.left(), row + rect.right() + 1, 0u);
                continue;
            }
            // Clears what the other picture does not reach on either side and copies between. For
            // columns 6 to 13 and a reach starting at 8 and ending past 13, it clears 6 and 7,
            // copies columns 0 to 5 of the other picture to 8 to 13, and the last fill is empty.
            std::fill(row + rect.left(), row + copied.left(), 0u);
            const auto* from = reinterpret_cast<const QRgb*>(under.constScanLine(y - reach.top()));
            std::copy(from + copied.left() - reach.left(), from + copied.right() + 1 - reach.left(),
                      row + copied.left());
            std::fill(row + copied.right() + 1, row + rect.right() + 1, 0u);
        }
    }
    // Passed as cleared, because clearing the region again would wipe the pixels just copied.
    return &drawOnKept(key, &region, draw, hints, true);
}

// Without a region nothing is clipped or cleared, and the drawing lands on top of the whole kept
// picture.
const QImage& LayerCache::drawOnKept(quint64 key, const QRegion* region,
                                     const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints,
                                     bool cleared) {
    key_ = key;
    ++drawCount_;
    ++allDrawn;
    QPainter inner(&image_);
    inner.setRenderHints(hints);
    inner.translate(-bounds_.topLeft());
    if (region) {
        inner.setClipRegion(*region);
        if (!cleared) {
            // Source mode replaces pixels; filling with a transparent colour in the default mode
            // would leave them as they were.
            inner.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : *region)
                inner.fillRect(rect, Qt::transparent);
            inner.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    draw(inner);
    return image_;
}

const QImage& LayerCache::drawOver(quint64 key, const std::function<void(QPainter&)>& draw,
                                   QPainter::RenderHints hints) {
    return drawOnKept(key, nullptr, draw, hints);
}

QRectF LayerCache::placed(const QTransform& device, const QRectF& bounds) {
    const double scale = scaleOf(device);
    // Turned, no bounds land on whole pixels: the points' own, whole at the kept scale.
    if (const std::optional<QRectF> onPixels = onDevicePixels(device, bounds))
        return *onPixels;
    // Rounded outwards so that the edges are not cut: at scale 1.5, left 1 and right 4.1 become
    // pixels 1 and 7, a picture 6 pixels wide.
    return QRectF(QPointF(std::floor(bounds.left() * scale), std::floor(bounds.top() * scale)) / scale,
                  QPointF(std::ceil(bounds.right() * scale), std::ceil(bounds.bottom() * scale)) / scale);
}

const QImage& LayerCache::picture(const QTransform& device, quint64 key, const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints) {
    return picture(key, scaleOf(device), placed(device, bounds), draw, hints);
}

const QImage& LayerCache::picture(const QPainter& painter, quint64 key, const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw) {
    return picture(painter.deviceTransform(), key, bounds, draw, painter.renderHints());
}

void LayerCache::paint(QPainter& painter, quint64 key, const QRectF& bounds,
                       const std::function<void(QPainter&)>& draw, double opacity) {
    // Before the opacity test, so painting at opacity 0 still prepares the picture for a later
    // frame.
    const QImage& kept = picture(painter, key, bounds, draw);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The kept bounds_, not the argument: the picture starts at the corner placed() chose.
    drawImageInBands(painter, bounds_.topLeft(), kept);
    painter.restore();
}

void LayerCache::makeRoom(std::size_t bytes) {
    // A picture someone still holds is left to them rather than drawn over; the kept one is drawn
    // over when the next is.
    const bool held = memory_ && image_.isNull() && memory_.use_count() > 1;
    // Larger memory serves smaller pictures too, so it does not shrink until clear().
    if (memory_ && !held && memoryBytes_ >= bytes)
        return;
    memory_ = std::make_shared_for_overwrite<uchar[]>(bytes);
    memoryBytes_ = bytes;
}

void LayerCache::reserve(QSize pixels) {
    const std::size_t bytes = std::size_t(pixels.width()) * 4 * std::size_t(pixels.height());
    if (memory_ && memoryBytes_ >= bytes)
        return;
    // A picture kept now stays valid, since it holds its own reference to the earlier memory; the
    // next one drawn uses the new.
    makeRoom(bytes);
    // Written once, so that every page of it is the process's before a picture is drawn.
    std::fill_n(memory_.get(), bytes, uchar(0));
}

double LayerCache::scaleOf(const QPainter& painter) {
    return scaleOf(painter.deviceTransform());
}

double LayerCache::scaleOf(const QTransform& device) {
    const double scale = painterScale(device);
    // A scale of 0 would make placed() divide by zero.
    return scale > 0 ? scale : 1;
}

// Gives up only the cache's own references; copies of the picture held elsewhere keep their
// memory.
void LayerCache::clear() {
    image_ = QImage();
    memory_.reset();
    memoryBytes_ = 0;
    key_ = 0;
    scale_ = 0;
    bounds_ = QRectF();
}

} // namespace corvelle
