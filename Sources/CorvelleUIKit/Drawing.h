#pragma once

#include "CorvelleUIKit/VectorCode.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <array>
#include <functional>

class QBrush;
class QPainter;

namespace corvelle {

// The drawing vocabulary every painted view shares: colours, fonts, shapes, shadows and blur.
namespace Drawing {

QColor withAlpha(QColor color, double alpha);
// The colour lightened by `amount` (0 to 1) towards white, as a brightness adjustment does.
QColor brightened(QColor color, double amount);

// The system font (the theme's) at a size in points and a weight.
QFont font(double size, QFont::Weight weight = QFont::Normal);

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);
// The whole points whose centres lie inside the shape: where a window cut to its drawn shape shows.
QRegion pixelRegion(const QPainterPath& shape);
// Fills those points with one colour, without antialiasing, so each is opaque where `color` is.
void fillPixels(QPainter& painter, const QRegion& region, const QColor& color);

// A drop shadow of `shape`: the shape blurred by `radius` (a Gaussian of deviation radius / 2),
// in `color`, moved by `offset`. Blurred images are cached by shape, radius, colour and scale.
void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                QPointF offset = {});
// The shadow of a rounded rectangle that changes height from frame to frame: the blurred image of
// one of a fixed height, its middle row stretched (the blur of the straight sides is the same at
// any height), so each frame reuses one image instead of blurring anew.
void drawStretchedShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
                         double radius, QPointF offset = {});
// The shape filled and blurred: a glow.
void drawBlurred(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius);
// Blurs an image's pixels in place (premultiplied ARGB) with three box passes per axis.
void blur(QImage& image, double deviation);
// The radii of those three boxes, whose succession approximates a Gaussian of that deviation.
std::array<int, 3> blurBoxRadii(double deviation);

// Mixes `small`, enlarged `factor` times with bilinear filtering, into `image` (both premultiplied
// ARGB) at `opacity`: each pixel it covers becomes opacity x enlarged + (1 - opacity) x itself, in
// one pass, without a picture of the enlargement. `small`'s pixel (0, 0) covers the factor x factor
// pixels of `image` from `corner`; samples past its edges repeat them. Within 3 levels of drawing it
// enlarged with a smooth transform in Source mode at that opacity. Factors 1 to 8.
void mixEnlarged(QImage& image, const QImage& small, int factor, QPoint corner, double opacity);
// The same mixed over `under`, a picture of `image`'s size, into `image`: a copy of `under` with
// the enlargement mixed in, in the same pass. With AVX2 when the processor has it (and `code` lets
// it), else in plain vector code: the same bytes.
void mixEnlarged(QImage& image, const QImage& under, const QImage& small, int factor, QPoint corner,
                 double opacity, VectorCode code = VectorCode::Fastest);

// An image of `size` points at `scale` pixels a point, transparent, with `paint` drawn into it.
QImage renderImage(QSize size, double scale, const std::function<void(QPainter&)>& paint);

// Draws `shape` as an inside border `width` wide.
void strokeInside(QPainter& painter, const QPainterPath& shape, const QBrush& brush, double width);
// The same in a translucent colour, for frames of an animation: stroked in the opaque colour and
// faded as one, since the raster engine hands a translucent stroke's blends to its thread pool.
// The border lies within `corner` points (the shape's corner radius) of its bounding box's edges:
// it goes through pictures of those four strips, not of the whole shape.
void strokeInsideFaded(QPainter& painter, const QPainterPath& shape, const QColor& color, double width,
                       double corner);

} // namespace Drawing

// The width a text needs in the system font, rounded up to a whole point.
namespace TextMetrics {
double width(const QString& text, double size, QFont::Weight weight);
} // namespace TextMetrics

} // namespace corvelle
