#pragma once

#include <QRectF>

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

} // namespace corvelle
