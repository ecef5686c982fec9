#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <optional>

namespace corvelle {

// One display in screen space: its whole frame and the part that windows may use (without
// panels and docks).
struct ScreenArea {
    QRectF frame;
    QRectF visibleFrame;

    bool operator==(const ScreenArea& other) const;
};

// The displays, in screen space: points, origin at the bottom left of the main screen, y growing
// upwards. Everything above the platform layer places windows in that space; the one conversion
// to Qt's global coordinates (device-independent pixels, origin at the top left, y downwards)
// lives here. Main thread only.
class ScreenGeometry : public QObject {
    Q_OBJECT
public:
    // Every display, in the display server's order.
    virtual QList<ScreenArea> screens() const = 0;
    // The whole frame of every display, in the same order: for callers that need no visible
    // frame, which may take asking the display server.
    virtual QList<QRectF> frames() const;
    // The display whose bottom-left corner is the origin; none without displays.
    virtual std::optional<ScreenArea> mainScreen() const = 0;
    // The main display's rectangle in Qt's global coordinates; empty without displays.
    virtual QRect mainScreenNativeGeometry() const = 0;
    // Whether a compositing manager blends translucent windows over what lies below them.
    // Without one (an X session where nobody owns _NET_WM_CM_S<screen>, or where its owner leaves
    // drawing the windows to the server) the transparent pixels of a window show black.
    virtual bool isComposited() const = 0;

    // Screen space to Qt's global coordinates and back.
    QRectF toNative(const QRectF& rect) const;
    QRectF fromNative(const QRectF& rect) const;
    QPointF toNative(const QPointF& point) const;
    QPointF fromNative(const QPointF& point) const;

signals:
    // A display was added or removed, or one changed its frame or visible frame.
    void screensChanged();
    // A compositing manager started or quit.
    void compositingChanged();
};

} // namespace corvelle
