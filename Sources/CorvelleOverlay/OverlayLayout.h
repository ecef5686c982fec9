#pragma once

#include "CorvelleOverlay/OverlayModels.h"
#include "CorvellePlatform/ScreenGeometry.h"

#include <QList>
#include <QRectF>
#include <optional>

namespace corvelle {

// Rectangles of screen space, y growing upwards: QRectF's y() is the bottom edge.
namespace ScreenRect {
inline qreal minX(const QRectF& r) {
    return r.x();
}
inline qreal maxX(const QRectF& r) {
    return r.x() + r.width();
}
inline qreal minY(const QRectF& r) {
    return r.y();
}
inline qreal maxY(const QRectF& r) {
    return r.y() + r.height();
}
inline qreal midX(const QRectF& r) {
    return r.x() + r.width() / 2;
}
inline qreal midY(const QRectF& r) {
    return r.y() + r.height() / 2;
}
// Wholly inside, edges included.
bool contains(const QRectF& outer, const QRectF& inner);
// Overlap with a positive area.
bool intersects(const QRectF& a, const QRectF& b);
// The smallest rectangle of whole points around r.
QRectF integral(const QRectF& r);
} // namespace ScreenRect

// Which screen area the overlay may use.
namespace ScreenLayout {
using Screen = ScreenArea;
// The visible frame of the screen that shows most of `rect`, from the platform's screens.
QRectF visibleFrame(const QRectF& rect, const ScreenGeometry& screens);
QRectF visibleFrame(const QRectF& rect, const QList<Screen>& screens, const std::optional<Screen>& main);
} // namespace ScreenLayout

// Which rule placed the badge.
enum class BadgeSpot { afterLine, beforeLine, belowOrAboveLine, fieldCorner };

namespace IndicatorLayout {
inline constexpr qreal badgeSize = 26;
inline constexpr qreal visibleInset = 6;
inline constexpr qreal pillRoom = 300;

struct Placement {
    QRectF rect;
    BadgeSpot spot;
};
// Where the 26-point badge goes beside the text, inside `within` (the visible frame inset by 6);
// beside a line it reaches no higher than the line's top.
Placement badgeRect(const TextGeometry& geometry, const QRectF& within);
// The caret's line of text: the caret's rectangle (or the last line's) reaching back to the line's
// start. None without a caret or a last line.
std::optional<QRectF> lineBox(const TextGeometry& geometry);
} // namespace IndicatorLayout

// The card's frame constraints for one layout.
struct CardLayout {
    static constexpr qreal width = 400;
    static constexpr qreal edgeDistance = 6;

    QRectF visible;
    qreal belowTop = 0;    // the card's top edge when below
    qreal aboveBottom = 0; // the card's bottom edge when above
    qreal originX = 0;     // the card's left edge

    CardLayout(const TextGeometry& geometry, const QRectF& badge, const QRectF& visible);
    // The card's side: an open card keeps its side while it still fits there.
    CardPlacement placement(qreal height, CardPlacement current, bool isShowing) const;
};

} // namespace corvelle
