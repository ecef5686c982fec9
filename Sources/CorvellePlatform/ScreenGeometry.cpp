#include "CorvellePlatform/ScreenGeometry.h"

namespace corvelle {

bool ScreenArea::operator==(const ScreenArea& other) const {
    // QRectF's own comparison is fuzzy; screen rectangles compare exactly.
    auto same = [](const QRectF& a, const QRectF& b) {
        return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
    };
    return same(frame, other.frame) && same(visibleFrame, other.visibleFrame);
}

QList<QRectF> ScreenGeometry::frames() const {
    QList<QRectF> result;
    for (const ScreenArea& screen : screens())
        result << screen.frame;
    return result;
}

// The main screen's top edge in Qt coordinates is y = 0 of screen space turned upside down:
// a screen-space y measured up from the main screen's bottom is main.bottom - y in Qt.
QRectF ScreenGeometry::toNative(const QRectF& rect) const {
    const QRect main = mainScreenNativeGeometry();
    const qreal bottom = main.y() + main.height();
    return {main.x() + rect.x(), bottom - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF ScreenGeometry::fromNative(const QRectF& rect) const {
    const QRect main = mainScreenNativeGeometry();
    const qreal bottom = main.y() + main.height();
    return {rect.x() - main.x(), bottom - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QPointF ScreenGeometry::toNative(const QPointF& point) const {
    const QRect main = mainScreenNativeGeometry();
    return {main.x() + point.x(), main.y() + main.height() - point.y()};
}

QPointF ScreenGeometry::fromNative(const QPointF& point) const {
    const QRect main = mainScreenNativeGeometry();
    return {point.x() - main.x(), main.y() + main.height() - point.y()};
}

} // namespace corvelle
