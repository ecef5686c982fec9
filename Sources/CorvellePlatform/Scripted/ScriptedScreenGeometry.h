#pragma once

#include "CorvellePlatform/ScreenGeometry.h"

namespace corvelle {

// Displays that a test lays out. The main screen's frame starts at the origin of screen space;
// its native rectangle is the same size at Qt's origin.
class ScriptedScreenGeometry final : public ScreenGeometry {
    Q_OBJECT
public:
    // One 1440 × 900 display with a 25-point bar at its top.
    ScriptedScreenGeometry();

    QList<ScreenArea> screens() const override { return screens_; }
    std::optional<ScreenArea> mainScreen() const override;
    QRect mainScreenNativeGeometry() const override;
    bool isComposited() const override { return composited_; }

    // Control: the displays and which one is main (none: no main screen); emits screensChanged.
    void setScreens(QList<ScreenArea> screens, std::optional<qsizetype> mainIndex = 0);
    // Control: a compositing manager runs (the start) or not; emits compositingChanged.
    void setComposited(bool composited);

private:
    QList<ScreenArea> screens_;
    std::optional<qsizetype> mainIndex_;
    bool composited_ = true;
};

} // namespace corvelle
