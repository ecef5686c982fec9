#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

class QBrush;
class QPainter;
class QTransform;

namespace corvelle {

// Written for Qt 6.4's raster engine (6.4.2 here), which hands large fills and blends to
// QThreadPool::globalInstance() and waits for the parts; the test
// RasterBands.APlainTallBlendWaitsForTheGlobalThreadPool fails on an engine that no longer does,
// and then what follows is worth no more than plain drawing.
//
// Draws `source` of `image` into `target` with the pixels QPainter::drawImage gives, so that
// Qt's raster engine blends it on the calling thread. The engine hands each blend of 96 spans or
// more to its global thread pool and waits for the parts; for the pictures a frame draws (shadows,
// kept layers, their mixes) the hand-over costs more than the blending. A picture that lands pixel
// for pixel on whole pixels is drawn without smoothing (the engine's own blit, same pixels); a
// stretched one drawn smoothly onto an image, without antialiasing and within one rectangle, by
// the kit's own scaled blend (ScaledBlend, same pixels); any other in bands of a few device rows,
// each clipped on whole pixels, so they meet without a seam; under the painter's clip, stretched
// onto the device's pixels first (a level or two from one draw).
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source);
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image);
void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image);

// Fills `rect` with `brush` as QPainter::fillRect does, in bands of a few device rows, so that
// the raster engine fills a tall gradient on the calling thread. Turned or in perspective, it is
// filled straight.
void fillRectInBands(QPainter& painter, const QRectF& rect, const QBrush& brush);

// Runs work(firstRow, endRow) over bands of `bandRows` of `rows` rows on this thread and, with more
// than one processor to run on, at once on the kit's helper thread (the one a stretched picture's
// lower half is drawn on, never the global pool's): each takes the next band until none is left, so
// this thread never waits for the helper to start, only for a band it took. The bands must touch
// memory of their own.
void inBandsOnTwoThreads(int rows, int bandRows, const std::function<void(int, int)>& work);

// Whether a picture of `pixels` drawn into `target` lands pixel for pixel on whole device pixels.
bool landsPixelForPixel(const QPainter& painter, const QRectF& target, QSizeF pixels);

// The rectangles (in pixels) that hold every pixel of `images` (pictures of one size) that is not
// clear: runs of columns holding any, each as high as what it holds. A large layer is mostly two
// or three such blocks, panes with clear space between them.
std::vector<QRect> visibleParts(std::initializer_list<const QImage*> images);
// drawImageInBands(painter, at, image) drawing only `parts` of it (as visibleParts gives) when it
// lands pixel for pixel: what is left out is clear, which changes nothing drawn over (and, in
// source composition, nothing drawn onto clear pixels). The whole picture otherwise, since a
// stretched part would be sampled up to its own edges only.
void drawImagePartsInBands(QPainter& painter, const QPointF& at, const QImage& image,
                           const std::vector<QRect>& parts);

// The device pixels `bounds` (painter coordinates) touches, in painter coordinates: a picture of
// them drawn there lands pixel for pixel. None when the painter is turned or in perspective, or
// `bounds` touches no pixel.
std::optional<QRectF> onDevicePixels(const QPainter& painter, const QRectF& bounds);
// The same for a painter whose transform to the device is `device`.
std::optional<QRectF> onDevicePixels(const QTransform& device, const QRectF& bounds);

// What `draw` paints inside `bounds` (painter coordinates), drawn into a picture on the painter's
// own device pixels (`origin`, the device pixel of its top-left corner) and the target that draws
// it back pixel for pixel. None when the painter is turned or in perspective, or `bounds` touches
// no pixel; `draw` is not called then.
struct DevicePicture {
    QImage image;
    QPoint origin;
    QRectF target;
};
std::optional<DevicePicture> paintOnDevicePixels(const QPainter& painter, const QRectF& bounds,
                                                 const std::function<void(QPainter&)>& draw);

// Paints what `draw` paints in opaque colours faded to `opacity` (times the painter's), as painting
// it straight at that opacity would, give or take a level (shapes that overlap fade as one): drawn
// into a picture on the device's own pixels, which the raster engine fills on the calling thread
// (translucent shapes it hands to its thread pool), and blended whole. `bounds` (painter
// coordinates) holds all of it. Turned or in perspective, it is painted straight.
void drawFaded(QPainter& painter, const QRectF& bounds, double opacity,
               const std::function<void(QPainter&)>& draw);

} // namespace corvelle
