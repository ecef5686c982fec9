#pragma once

#include <QList>
#include <QRectF>
#include <optional>

namespace corvelle::AXScreenGeometry {

// Two spaces meet here. Accessibility space: origin at the top left of the primary screen, y
// downwards (what accessibility reports). Screen space: origin at the bottom left of the
// primary screen, y upwards (what text access hands on). Both in points.

// The height of the first screen (in the platform's order) whose frame starts at (0, 0), else
// of the first screen; 0 without screens. Asks the installed platform's screens.
double primaryScreenHeight();
double primaryScreenHeight(const QList<QRectF>& screenFrames);
// The union of all screens in accessibility space; nothing (the null rectangle) without screens.
std::optional<QRectF> desktopInAXCoordinates();
std::optional<QRectF> desktopInAXCoordinates(const QList<QRectF>& screenFrames);

// A rectangle reported by another application, checked before use: standardised, or nothing
// when it is not finite, of an impossible size, a placeholder at the origin, or far from the
// desktop. An empty desktop rectangle switches the desktop test off.
std::optional<QRectF> sanitized(const QRectF& rect, const QRectF& desktop);

// Whether a text rectangle (both in screen space) can be inside the field's frame rather than
// the frame itself or a caret standing for it.
bool isPlausibleTextRect(const QRectF& rect, const std::optional<QRectF>& frame);

// An accessibility-space rectangle in screen space, with the primary screen's height H.
QRectF toScreenSpace(const QRectF& rect, double primaryHeight);
// sanitized against the current desktop, then converted: what every measured rectangle goes
// through before it is handed on.
std::optional<QRectF> screenRect(const std::optional<QRectF>& accessibilityRect);

} // namespace corvelle::AXScreenGeometry
