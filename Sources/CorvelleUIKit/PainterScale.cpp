/*
 * Takes scale from the area factor of a painter's device transform, and pixel ratio from the
 * device its engine fills.
 */
#include "CorvelleUIKit/PainterScale.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace corvelle {

double painterScale(const QPainter& painter) {
    return painterScale(painter.deviceTransform());
}

double painterScale(const QTransform& device) {
    // Axis scales of 2 and 8 give 4; mirroring makes the determinant negative, hence abs.
    return std::sqrt(std::abs(device.determinant()));
}

double deviceRatio(const QPainter& painter) {
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    // An inactive painter has no device and gets 1.
    return painter.device() ? painter.device()->devicePixelRatioF() : 1;
}

} // namespace corvelle
