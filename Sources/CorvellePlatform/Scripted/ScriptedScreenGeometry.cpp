/*
 * Holds a list of displays and the index of the main one, from which the main area and its native
 * rectangle are derived at each call. The setters change the state first, then emit, so slots read
 * the new values.
 */
#include "CorvellePlatform/Scripted/ScriptedScreenGeometry.h"

#include <cmath>

namespace corvelle {

ScriptedScreenGeometry::ScriptedScreenGeometry()
    : screens_{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}}, mainIndex_(0) {}

std::optional<ScreenArea> ScriptedScreenGeometry::mainScreen() const {
    // With an empty list even the default index 0 is out of range, so there is no main screen.
    if (!mainIndex_ || *mainIndex_ < 0 || *mainIndex_ >= screens_.size())
        return std::nullopt;
    return screens_[*mainIndex_];
}

QRect ScriptedScreenGeometry::mainScreenNativeGeometry() const {
    const auto main = mainScreen();
    if (!main)
        return {};
    return QRect(0, 0, int(std::lround(main->frame.width())), int(std::lround(main->frame.height())));
}

void ScriptedScreenGeometry::setScreens(QList<ScreenArea> screens, std::optional<qsizetype> mainIndex) {
    screens_ = std::move(screens);
    mainIndex_ = mainIndex;
    emit screensChanged();
}

void ScriptedScreenGeometry::setComposited(bool composited) {
    if (composited == composited_)
        return;
    composited_ = composited;
    emit compositingChanged();
}

} // namespace corvelle
