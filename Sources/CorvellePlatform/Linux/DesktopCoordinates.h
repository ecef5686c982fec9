#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace corvelle::DesktopCoordinates {

// The one place where the desktop's pixels meet the text-access code's points.
//
// AT-SPI and X11 report positions in pixels of the X root window: origin at its top left,
// y downwards. The accessibility space of the text-access code has its origin at the top
// left of the primary screen (y downwards, points); screen space has its origin at the
// bottom left of the primary screen (y upwards, points).

// A rectangle, point or size in root-window pixels, in accessibility space.
QRectF toAccessibilitySpace(const QRect& pixels);
QPointF toAccessibilitySpace(const QPoint& pixels);
QSizeF toPoints(const QSize& pixels);
// A rectangle in accessibility space, in root-window pixels (for requests made with one).
QPoint toPixels(const QPointF& accessibilitySpace);
// A point of screen space, in root-window pixels.
QPoint screenSpaceToPixels(const QPointF& screenSpace);

// Every screen's frame in screen space, the primary screen first at (0, 0).
QList<QRectF> screenFrames();

} // namespace corvelle::DesktopCoordinates
