/*
 * Computes where the badge and the card go around the user's text, as plain geometry without any
 * state of its own. ScreenLayout picks the usable area of one display, IndicatorLayout places the
 * badge beside the line of text in it, and CardLayout takes that badge rectangle to find the
 * card's left edge and the two heights it can hang from or stand on. Rectangles grow upwards, so a
 * smaller y is lower on the screen.
 */
#include "CorvelleOverlay/OverlayLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

using namespace ScreenRect;

bool ScreenRect::contains(const QRectF& outer, const QRectF& inner) {
    return minX(inner) >= minX(outer) && maxX(inner) <= maxX(outer) && minY(inner) >= minY(outer) &&
           maxY(inner) <= maxY(outer);
}

// The strict comparison means that rectangles which only share an edge do not intersect, nor does
// one without width or height.
bool ScreenRect::intersects(const QRectF& a, const QRectF& b) {
    return std::max(minX(a), minX(b)) < std::min(maxX(a), maxX(b)) &&
           std::max(minY(a), minY(b)) < std::min(maxY(a), maxY(b));
}

// Rounds the edges and not the size: x 10.4 with width 9.8 ends at 20.2, which gives 10 to 21 and
// a width of 11.
QRectF ScreenRect::integral(const QRectF& r) {
    const qreal x0 = std::floor(minX(r)), y0 = std::floor(minY(r));
    const qreal x1 = std::ceil(maxX(r)), y1 = std::ceil(maxY(r));
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace ScreenLayout {

QRectF visibleFrame(const QRectF& rect, const ScreenGeometry& screens) {
    return visibleFrame(rect, screens.screens(), screens.mainScreen());
}

// Tries the largest overlap, then the screen containing the centre, then the screen whose centre
// is nearest. The main screen counts only when the list is empty.
QRectF visibleFrame(const QRectF& r, const QList<Screen>& screens, const std::optional<Screen>& main) {
    if (!screens.isEmpty()) {
        double bestScore = -1;
        qsizetype best = -1;
        for (qsizetype k = 0; k < screens.size(); ++k) {
            const QRectF& f = screens[k].frame;
            const qreal x0 = std::max(minX(f), minX(r)), x1 = std::min(maxX(f), maxX(r));
            const qreal y0 = std::max(minY(f), minY(r)), y1 = std::min(maxY(f), maxY(r));
            if (x1 < x0 || y1 < y0)
                continue; // no overlap at all
            // A flat rectangle counts as one point high, so a line without height is still scored
            // by its width. A caret without width scores 0 and is left to the centre test below.
            const double height = y1 - y0 <= 1 ? 1 : y1 - y0;
            const double score = (x1 - x0) * height;
            // On equal scores the earlier screen stays.
            if (score > bestScore) {
                bestScore = score;
                best = k;
            }
        }
        if (best >= 0 && bestScore > 0)
            return screens[best].visibleFrame;
        const QPointF centre(midX(r), midY(r));
        for (const Screen& screen : screens) {
            const QRectF& f = screen.frame;
            // The far edges are excluded, so a centre on the border shared by two screens belongs
            // to just one of them.
            if (centre.x() >= minX(f) && centre.x() < maxX(f) && centre.y() >= minY(f) &&
                centre.y() < maxY(f))
                return screen.visibleFrame;
        }
        double nearest = std::numeric_limits<double>::infinity();
        QRectF result;
        for (const Screen& screen : screens) {
            const double d = std::hypot(midX(screen.frame) - centre.x(), midY(screen.frame) - centre.y());
            if (d < nearest) {
                nearest = d;
                result = screen.visibleFrame;
            }
        }
        return result;
    }
    if (main)
        return main->visibleFrame;
    // With no screen known, the area is made up around the text: 800 points to each side and 600
    // up and down.
    return r.adjusted(-800, -600, 800, 600);
}

} // namespace ScreenLayout

namespace IndicatorLayout {

namespace {
QRectF badgeAt(qreal x, qreal y) {
    return {x, y, badgeSize, badgeSize};
}

// The right and top limits are applied last, so they win when the area is smaller than the badge.
QRectF clamped(QRectF rect, const QRectF& within) {
    qreal x = std::max(rect.x(), minX(within));
    x = std::min(x, maxX(within) - badgeSize);
    qreal y = std::max(rect.y(), minY(within));
    y = std::min(y, maxY(within) - badgeSize);
    return badgeAt(x, y);
}
} // namespace

std::optional<QRectF> lineBox(const TextGeometry& geometry) {
    if (!geometry.caret && !geometry.lastLine)
        return std::nullopt;
    const QRectF line = geometry.caret ? *geometry.caret : *geometry.lastLine;
    const std::optional<qreal> knownStart = geometry.lineStart();
    // When the caret is not on the last line its line's start is unknown, and the field's left
    // edge stands in for it.
    const qreal lineStart = knownStart ? *knownStart : geometry.field ? minX(*geometry.field) : minX(line);
    const qreal start = std::min(minX(line), lineStart);
    return QRectF(start, minY(line), maxX(line) - start, line.height());
}

// Tries the places in order of preference and returns the first that fits: after the line, below
// it, before it, then below and above once more after being pushed into the area.
Placement badgeRect(const TextGeometry& geometry, const QRectF& within) {
    const std::optional<QRectF>& field = geometry.field;
    if (!geometry.caret && !geometry.lastLine) {
        const QRectF f = field.value_or(QRectF());
        // 38 is the badge with 6 points on both sides. A field at least that tall gets the badge 6
        // points above its bottom edge; a lower one gets it centred.
        const qreal y = f.height() >= 38 ? minY(f) + 6 : midY(f) - 13;
        return {clamped(badgeAt(maxX(f) - 32, y), within), BadgeSpot::fieldCorner};
    }
    const QRectF line = geometry.caret ? *geometry.caret : *geometry.lastLine;
    const std::optional<qreal> knownStart = geometry.lineStart();
    const qreal bandX = minX(*lineBox(geometry));
    // The strip the badge must not cover: the line and 8 points after it, less one point at top
    // and bottom so that a slight touch is allowed.
    const QRectF band(bandX, minY(line) + 1, maxX(line) + 8 - bandX, std::max(line.height() - 2, 0.0));
    // Level with the line and never above its top, where the line before it is: centred on a line
    // at least as tall as the badge, hanging from the top of a shorter one, at the bottom of a tall
    // caret.
    const qreal lineY = line.height() > 44 ? minY(line) : std::min(midY(line) - 13, maxY(line) - badgeSize);

    // A line from y 540 to 557 that ends at x 800 has lineY = min(535.5, 531) = 531, so the badge
    // sits at 808, 531 with its top level with the line's.
    const QRectF after = badgeAt(maxX(line) + 8, lineY);
    if (contains(within, after) && (!field || maxX(after) <= maxX(*field)))
        return {after, BadgeSpot::afterLine};

    const qreal belowX = field ? std::min(maxX(*field) - badgeSize, maxX(line) + 8) : maxX(line) + 8;
    // 30 is the badge and a gap of 4 points.
    const QRectF below = badgeAt(belowX, minY(line) - 30);
    if (contains(within, below) && !intersects(below, band) &&
        (!field ||
         (minX(below) >= minX(*field) && maxX(below) <= maxX(*field) && minY(below) >= minY(*field))))
        return {below, BadgeSpot::belowOrAboveLine};

    // Needs a known start, since a guessed one could put the badge over text. This place may lie
    // outside the field.
    if (knownStart) {
        const QRectF before = badgeAt(*knownStart - 34, lineY);
        if (contains(within, before))
            return {before, BadgeSpot::beforeLine};
    }

    // The field no longer limits the place here. Pushing the badge up from the screen's bottom can
    // move it onto the line, hence the new test.
    const QRectF belowClamped = clamped(below, within);
    if (!intersects(belowClamped, band))
        return {belowClamped, BadgeSpot::belowOrAboveLine};

    const QRectF aboveClamped = clamped(badgeAt(belowX, maxY(line) + 4), within);
    if (!intersects(aboveClamped, band))
        return {aboveClamped, BadgeSpot::belowOrAboveLine};

    // Last resort: stays on screen even if it covers part of the line.
    return {clamped(after, within), BadgeSpot::afterLine};
}

} // namespace IndicatorLayout

CardLayout::CardLayout(const TextGeometry& geometry, const QRectF& badge, const QRectF& visibleFrame)
    : visible(visibleFrame) {
    const QRectF line = geometry.caret      ? *geometry.caret
                        : geometry.lastLine ? *geometry.lastLine
                        : geometry.field    ? *geometry.field
                                            : QRectF();
    // Both edges clear the badge as well as the line by 8 points. With the line at 540 to 557 and
    // the badge at 531 to 557, the card hangs from 523 or stands on 565.
    belowTop = std::min(minY(badge), minY(line)) - 8;
    aboveBottom = std::max(maxY(line), maxY(badge)) + 8;
    const std::optional<qreal> start = geometry.lineStart();
    const qreal lineStart = start ? *start : geometry.field ? minX(*geometry.field) : minX(line);
    originX =
        std::min(std::max(lineStart, minX(visible) + edgeDistance), maxX(visible) - edgeDistance - width);
}

// An open card changes sides only when its own side is too small and the other is not, so it does
// not jump while its height changes. A card about to open prefers below, then above, then the side
// with more room.
CardPlacement CardLayout::placement(qreal height, CardPlacement current, bool isShowing) const {
    const bool fitsBelow = belowTop - height >= minY(visible) + edgeDistance;
    const bool fitsAbove = aboveBottom + height <= maxY(visible) - edgeDistance;
    if (isShowing && current == CardPlacement::above)
        return fitsAbove || !fitsBelow ? CardPlacement::above : CardPlacement::below;
    if (isShowing)
        return fitsBelow ? CardPlacement::below : fitsAbove ? CardPlacement::above : CardPlacement::below;
    if (fitsBelow)
        return CardPlacement::below;
    if (fitsAbove)
        return CardPlacement::above;
    return belowTop - minY(visible) >= maxY(visible) - aboveBottom ? CardPlacement::below
                                                                   : CardPlacement::above;
}

} // namespace corvelle
