/*
 * Checks rectangles reported in accessibility space and turns them into screen space. screenRect
 * is the full path: it reads the screen frames, builds the desktop from them, lets sanitized
 * refuse impossible rectangles and flips the rest with the primary screen's height.
 * isPlausibleTextRect is a separate test, for rectangles already converted. The overloads that
 * take frames do the arithmetic without asking the platform.
 */
#include "CorvelleEngine/Accessibility/AXScreenGeometry.h"

#include "CorvellePlatform/Platform.h"

#include <cmath>

namespace corvelle::AXScreenGeometry {

namespace {
QList<QRectF> currentFrames() {
    // Asked on every read of the focused field: frames only, which cost no display-server trip.
    const auto& screens = Platform::current().screens;
    return screens ? screens->frames() : QList<QRectF>();
}
} // namespace

double primaryScreenHeight(const QList<QRectF>& screenFrames) {
    for (const QRectF& frame : screenFrames)
        if (frame.x() == 0 && frame.y() == 0)
            return frame.height();
    return screenFrames.isEmpty() ? 0 : screenFrames.first().height();
}

double primaryScreenHeight() {
    return primaryScreenHeight(currentFrames());
}

std::optional<QRectF> desktopInAXCoordinates(const QList<QRectF>& screenFrames) {
    const double height = primaryScreenHeight(screenFrames);
    std::optional<QRectF> desktop;
    for (const QRectF& frame : screenFrames) {
        // Flips y about the primary screen. With a primary height of 1080, a 1280x720 screen at
        // (1920, 360) gets y = 1080 - 360 - 720 = 0, so its top lines up with the primary's top.
        const QRectF converted(frame.x(), height - frame.y() - frame.height(), frame.width(), frame.height());
        if (!desktop) {
            desktop = converted;
            continue;
        }
        const double left = std::min(desktop->left(), converted.left());
        const double top = std::min(desktop->top(), converted.top());
        const double right = std::max(desktop->right(), converted.right());
        const double bottom = std::max(desktop->bottom(), converted.bottom());
        // QRectF's right and bottom are exact sums, so the differences are the size, with no extra
        // 1 as in QRect.
        desktop = QRectF(left, top, right - left, bottom - top);
    }
    return desktop;
}

std::optional<QRectF> desktopInAXCoordinates() {
    return desktopInAXCoordinates(currentFrames());
}

std::optional<QRectF> sanitized(const QRectF& rect, const QRectF& desktop) {
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()))
        return std::nullopt;
    const QRectF standard = rect.normalized();
    // Height must be above zero, but width may be zero, as a caret has none.
    if (!(standard.height() > 0 && standard.height() < 10000 && standard.width() >= 0 &&
          standard.width() < 20000))
        return std::nullopt;
    // Refuses an empty or hairline rectangle at the origin; a 100x20 one at the same place passes.
    if (standard.x() == 0 && standard.y() == 0 && (standard.width() <= 1 || standard.height() <= 1))
        return std::nullopt;
    if (desktop.width() > 0 && desktop.height() > 0) {
        // The margin lets a field hang slightly off the desktop: with a left edge at 0, a
        // rectangle ending at x = -64 still meets it and one ending at -65 does not.
        const QRectF grown = desktop.adjusted(-64, -64, 64, 64);
        // Touching counts, and a caret of zero width inside counts: the platform's intersection.
        const bool meets = standard.left() <= grown.right() && standard.right() >= grown.left() &&
                           standard.top() <= grown.bottom() && standard.bottom() >= grown.top();
        if (!meets)
            return std::nullopt;
    }
    return standard;
}

bool isPlausibleTextRect(const QRectF& rect, const std::optional<QRectF>& frame) {
    if (!frame)
        return true;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 2; };
    if (near(rect.x(), frame->x()) && near(rect.y(), frame->y()) && near(rect.width(), frame->width()) &&
        near(rect.height(), frame->height()))
        return false;
    // In a tall field, text rectangles that fill most of it are refused: a frame 100 high allows
    // up to 60, one 60 high allows 40 because 36 is below the floor. Frames of 50 or less skip
    // this, since one line can fill them.
    if (frame->height() > 50 && rect.height() > std::max(0.6 * frame->height(), 40.0))
        return false;
    if (rect.width() > 1)
        return true;
    // From here the rectangle is caret-thin. At the frame's left edge and with its full height it
    // stands for the field, not for a place in the text.
    if (near(rect.x(), frame->x()) && near(rect.height(), frame->height()))
        return false;
    return true;
}

QRectF toScreenSpace(const QRectF& rect, double primaryHeight) {
    // The rectangle's bottom edge becomes its y: with a height of 1080, y = 100 and height 20 give
    // 960. Applying it twice gives the original back.
    return QRectF(rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

std::optional<QRectF> screenRect(const std::optional<QRectF>& accessibilityRect) {
    if (!accessibilityRect)
        return std::nullopt;
    // Read once, so that the desktop test and the flip use the same screens.
    const QList<QRectF> frames = currentFrames();
    const auto desktop = desktopInAXCoordinates(frames);
    const auto checked = sanitized(*accessibilityRect, desktop.value_or(QRectF()));
    if (!checked)
        return std::nullopt;
    return toScreenSpace(*checked, primaryScreenHeight(frames));
}

} // namespace corvelle::AXScreenGeometry
