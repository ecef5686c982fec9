#pragma once

#include "CorvellePlatform/ScreenGeometry.h"
#include "CorvellePlatform/Subscription.h"

#include <QRect>
#include <utility>
#include <vector>

class QScreen;

namespace corvelle {

// The displays as Qt sees them (on X11: RandR outputs, the work area for the visible frame, or
// without a window manager that computes one, the screen less the edges its panels reserve).
// The primary screen is the main one. Without a GUI application there are no displays. Only an
// X session can lack a compositing manager; any other platform counts as composited.
class QtScreenGeometry final : public ScreenGeometry {
    Q_OBJECT
public:
    QtScreenGeometry();

    QList<ScreenArea> screens() const override;
    // Qt's alone: no reading of the panels' reserved edges.
    QList<QRectF> frames() const override;
    std::optional<ScreenArea> mainScreen() const override;
    QRect mainScreenNativeGeometry() const override;
    bool isComposited() const override { return composited_; }

private:
    ScreenArea area(const QScreen& screen) const;
    void watch(QScreen* screen);

    bool composited_ = true;
    Subscription compositing_;
    // What the panels leave free of each screen (native pixels), read once and kept until a
    // top-level window or a screen changes: every layout of the overlay asks.
    mutable std::vector<std::pair<QRect, QRect>> freeAreas_;
    Subscription topLevels_;
};

} // namespace corvelle
