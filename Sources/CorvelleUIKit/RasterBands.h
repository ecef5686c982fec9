#pragma once

#include <QRectF>
#include <functional>

class QImage;
class QPainter;

namespace corvelle {

// Draws `source` of `image` into `target` with the pixels QPainter::drawImage gives, so that
// Qt's raster engine blends it on the calling thread. The engine hands each blend of 96 spans or
// more to its global thread pool and waits for the parts; for the pictures a frame draws (shadows,
// kept layers, their mixes) the hand-over costs more than the blending. A picture that lands pixel
// for pixel on whole pixels is drawn without smoothing (the engine's own blit, same pixels); a
// stretched one in bands of a few device rows, each clipped on whole pixels, so they meet
// without a seam.
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source);
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image);
void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image);

// Paints what `draw` paints in opaque colours faded to `opacity` (times the painter's), as painting
// it straight at that opacity would, give or take a level (shapes that overlap fade as one): drawn
// into a picture on the device's own pixels, which the raster engine fills on the calling thread
// (translucent shapes it hands to its thread pool), and blended whole. `bounds` (painter
// coordinates) holds all of it. Turned or in perspective, it is painted straight.
void drawFaded(QPainter& painter, const QRectF& bounds, double opacity,
               const std::function<void(QPainter&)>& draw);

} // namespace corvelle
