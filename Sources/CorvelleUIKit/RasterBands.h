#pragma once

#include <QRectF>

class QImage;
class QPainter;

namespace corvelle {

// Draws `source` of `image` into `target` as QPainter::drawImage does, pixel for pixel, in bands
// of device rows few enough for Qt's raster engine to blend them itself. The engine hands each
// blend of more than about 96 rows to its global thread pool and waits for the parts; for the
// pictures a frame draws (shadows, kept layers, their mixes) the hand-over costs more than the
// blending. Each band is clipped on whole device pixels, so the bands meet without a seam.
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source);
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image);
void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image);

} // namespace corvelle
