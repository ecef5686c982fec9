/*
 * Works out where a pop-up opened from the tray goes. An anchor rectangle, the icon or a single
 * pixel at the pointer, picks the nearest display and the direction to open in; the position is
 * then clamped to that display's usable area and moved off the anchor again if the clamping pushed
 * it there. The ScreenGeometry overload only converts the displays to native coordinates first.
 */
#include "CorvellePlatform/TrayIcon.h"

#include "CorvellePlatform/ScreenGeometry.h"

#include <algorithm>
#include <limits>

namespace corvelle {

std::string_view rawValue(TrayHost host) {
    switch (host) {
    case TrayHost::unknown:
        return "unknown";
    case TrayHost::statusNotifier:
        return "statusNotifier";
    case TrayHost::xembed:
        return "xembed";
    case TrayHost::none:
        return "none";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

namespace {

// Between the icon (or the pointer) and the pop-up's edge.
constexpr int gap = 4;

// Zero inside the rectangle. QRect's right() and bottom() are its last pixels, so x = 1440 lies 1
// away from a display spanning 0 to 1439. The squares are taken in long long because they can
// exceed an int.
long long squaredDistance(const QRect& rect, QPoint point) {
    const long long dx = point.x() < rect.left()    ? rect.left() - point.x()
                         : point.x() > rect.right() ? point.x() - rect.right()
                                                    : 0;
    const long long dy = point.y() < rect.top()      ? rect.top() - point.y()
                         : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                     : 0;
    return dx * dx + dy * dy;
}

// Keeps [start, start + length) inside [low, high); a pop-up longer than the range starts at low.
int clampInto(int start, int length, int low, int high) {
    // The outer max lets low win: in 0 to 1440, a start of 1400 with length 200 becomes 1240,
    // while length 1500 gives -60 and so 0.
    return std::max(low, std::min(start, high - length));
}

} // namespace

QPoint trayPopupPosition(QSize size, const TrayActivation& activation, const QList<TrayScreen>& screens) {
    const QRect anchor = activation.iconGeometry && activation.iconGeometry->isValid()
                             ? *activation.iconGeometry
                             : QRect(activation.pointer, QSize(1, 1));
    const QPoint centre = anchor.center();

    const TrayScreen* screen = nullptr;
    long long nearest = std::numeric_limits<long long>::max();
    for (const auto& candidate : screens) {
        const long long distance = squaredDistance(candidate.frame, centre);
        // Strictly nearer, so of two displays at equal distance the first in the list is kept.
        if (distance < nearest) {
            nearest = distance;
            screen = &candidate;
        }
    }

    // For a 24 × 24 icon at (1000, 876) on a 1440 × 900 display, the centre y of 887 is below 449,
    // so a 300 × 400 pop-up opens upwards at y = 876 - 4 - 400 = 472.
    const bool upwards = screen && centre.y() > screen->frame.center().y();
    QPoint origin(centre.x() - size.width() / 2,
                  upwards ? anchor.top() - gap - size.height() : anchor.bottom() + 1 + gap);
    if (!screen)
        return origin;
    const QRect area = screen->available.isValid() ? screen->available : screen->frame;
    origin.setX(clampInto(origin.x(), size.width(), area.left(), area.right() + 1));
    origin.setY(clampInto(origin.y(), size.height(), area.top(), area.bottom() + 1));
    // Kept inside an area too short for it, it would cover what it hangs from: it stays clear of
    // that, past the area's edge if it must.
    if (QRect(origin, size).intersects(anchor))
        origin.setY(upwards ? anchor.top() - gap - size.height() : anchor.bottom() + 1 + gap);
    return origin;
}

QPoint trayPopupPosition(QSize size, const TrayActivation& activation, const ScreenGeometry& geometry) {
    QList<TrayScreen> screens;
    for (const ScreenArea& area : geometry.screens())
        screens.push_back({geometry.toNative(area.frame).toAlignedRect(),
                           geometry.toNative(area.visibleFrame).toAlignedRect()});
    return trayPopupPosition(size, activation, screens);
}

} // namespace corvelle
