/*
 * Answers each question about the displays from the screens Qt lists at that moment, so the work
 * area read from the panels is the only geometry kept between calls. Changes reported by the
 * application and by the single screens are all funnelled into screensChanged, which also empties
 * that cache. On X11 two subscriptions add the compositing state and the coming and going of
 * top-level windows.
 */
#include "CorvellePlatform/Linux/QtScreenGeometry.h"

#include "CorvellePlatform/Linux/X11Compositing.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace corvelle {

QtScreenGeometry::QtScreenGeometry() {
    if (!qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { emit screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { emit screensChanged(); });
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // Connected in the constructor, ahead of any outside listener: Qt runs slots in connection
    // order, so a listener that asks for the areas again already finds the cache empty.
    connect(this, &ScreenGeometry::screensChanged, this, [this] { freeAreas_.clear(); });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        compositing_ = X11Compositing::watch([this](bool composited) {
            // Only a real change is passed on; the state starts out as composited.
            if (composited == composited_)
                return;
            composited_ = composited;
            emit compositingChanged();
        });
        // Drops the cache without a signal: the panels are read again when an area is next asked
        // for.
        topLevels_ = X11Desktop::watchTopLevelWindows([this] { freeAreas_.clear(); });
    }
}

void QtScreenGeometry::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { emit screensChanged(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { emit screensChanged(); });
}

ScreenArea QtScreenGeometry::area(const QScreen& screen) const {
    QRect available = screen.availableGeometry();
    // Qt takes the work area from the window manager (_NET_WORKAREA); without one that computes
    // it, the whole screen is "available" though a panel stands along an edge: what the panels
    // reserve is then read from them.
    if (available == screen.geometry() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect frame = screen.geometry();
        const double ratio = screen.devicePixelRatio();
        // Qt leaves a screen's origin in native pixels and scales only its size: at ratio 1.5, a
        // frame of 1280x720 at (1920, 0) is 1920x1080 native at the same origin.
        const QRect native(frame.topLeft(), (QSizeF(frame.size()) * ratio).toSize());
        auto kept = std::find_if(freeAreas_.begin(), freeAreas_.end(),
                                 [&](const auto& entry) { return entry.first == native; });
        // A screen without panels is stored too, so it is not read again on every call.
        if (kept == freeAreas_.end())
            kept = freeAreas_.insert(freeAreas_.end(), {native, X11Desktop::freeOfReservedEdges(native)});
        const QRect free = kept->second;
        // The way back scales the offset within the screen, not the origin. In the example above,
        // a 30-pixel panel on top leaves 1920x1050 at (1920, 30), which becomes 1280x700 at (1920,
        // 20).
        available = QRect(frame.topLeft() + (free.topLeft() - frame.topLeft()) / ratio,
                          (QSizeF(free.size()) / ratio).toSize());
    }
    return {fromNative(QRectF(screen.geometry())), fromNative(QRectF(available))};
}

QList<ScreenArea> QtScreenGeometry::screens() const {
    QList<ScreenArea> areas;
    if (!qGuiApp)
        return areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(area(*screen));
    return areas;
}

QList<QRectF> QtScreenGeometry::frames() const {
    QList<QRectF> result;
    if (!qGuiApp)
        return result;
    for (const QScreen* screen : QGuiApplication::screens())
        result << fromNative(QRectF(screen->geometry()));
    return result;
}

std::optional<ScreenArea> QtScreenGeometry::mainScreen() const {
    const QScreen* primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!primary)
        return std::nullopt;
    return area(*primary);
}

QRect QtScreenGeometry::mainScreenNativeGeometry() const {
    const QScreen* primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return primary ? primary->geometry() : QRect();
}

} // namespace corvelle
