/*
 * Converts positions between root-window pixels and two point-based spaces anchored on the primary
 * screen. Each call takes a fresh snapshot from layout(), so nothing is cached between calls.
 * Going to points divides by the scale and then subtracts the primary screen's origin; going to
 * pixels adds the origin first and then multiplies, and the two orders must stay mirror images.
 */
#include "CorvellePlatform/Linux/DesktopCoordinates.h"

#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvelle::DesktopCoordinates {

namespace {

struct Layout {
    QRectF primary;        // the primary screen, in points of the virtual desktop
    QList<QRectF> screens; // every screen, in points of the virtual desktop
    // Comes from the primary screen alone and serves the whole desktop. It is a divisor below, so
    // it must stay above zero.
    double pixelsPerPoint = 1;
};

// Qt knows the screens when it draws on the X display; otherwise (an off-screen Qt, tests) the
// X root window is the one screen.
Layout layout() {
    Layout result;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        result.primary = primary->geometry();
        result.pixelsPerPoint = primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1;
        // The primary goes in first because screenFrames() keeps this order.
        result.screens << primary->geometry();
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                result.screens << screen->geometry();
        return result;
    }
    if (auto root = X11Desktop::rootGeometry()) {
        result.primary = *root;
        result.screens << *root;
        return result;
    }
    // With no screen here either, the rectangle and the list stay empty and screenFrames() returns
    // nothing.
    if (QGuiApplication::primaryScreen()) {
        result.primary = QGuiApplication::primaryScreen()->geometry();
        result.screens << result.primary;
    }
    return result;
}

} // namespace

QRectF toAccessibilitySpace(const QRect& pixels) {
    const Layout current = layout();
    const double scale = current.pixelsPerPoint;
    // With a scale of 2 and the primary at x 1920, pixel 4000 becomes 2000 - 1920 = 80.
    return QRectF(pixels.x() / scale - current.primary.x(), pixels.y() / scale - current.primary.y(),
                  pixels.width() / scale, pixels.height() / scale);
}

QPointF toAccessibilitySpace(const QPoint& pixels) {
    return toAccessibilitySpace(QRect(pixels, QSize(0, 0))).topLeft();
}

QSizeF toPoints(const QSize& pixels) {
    const double scale = layout().pixelsPerPoint;
    return QSizeF(pixels.width() / scale, pixels.height() / scale);
}

QPoint toPixels(const QPointF& point) {
    const Layout current = layout();
    return QPoint(qRound((point.x() + current.primary.x()) * current.pixelsPerPoint),
                  qRound((point.y() + current.primary.y()) * current.pixelsPerPoint));
}

QPoint screenSpaceToPixels(const QPointF& point) {
    const Layout current = layout();
    // The y axis flips around the primary's bottom edge: with y 0, height 1080 and scale 2, a
    // point at y 80 lands on pixel (1080 - 80) * 2 = 2000.
    return QPoint(
        qRound((point.x() + current.primary.x()) * current.pixelsPerPoint),
        qRound((current.primary.y() + current.primary.height() - point.y()) * current.pixelsPerPoint));
}

QList<QRectF> screenFrames() {
    const Layout current = layout();
    QList<QRectF> frames;
    const double primaryBottom = current.primary.y() + current.primary.height();
    // A frame's y is its bottom edge measured up from the primary's bottom: beside a primary 1080
    // high, a screen 1440 high with the same top gets 1080 - 1440 = -360.
    for (const QRectF& screen : current.screens)
        frames << QRectF(screen.x() - current.primary.x(), primaryBottom - (screen.y() + screen.height()),
                         screen.width(), screen.height());
    return frames;
}

} // namespace corvelle::DesktopCoordinates
