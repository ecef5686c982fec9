#pragma once

#include <QRegion>

class QWidget;

namespace corvelle {

// Where a top-level window takes the pointer: outside `region` (in the window's own coordinates)
// clicks and motion go to the windows below, as through a transparent part of an overlay. An
// empty region lets everything through. Without input shapes on the display server (or off
// screen) it only records nothing and does nothing. Main thread only.
void setWindowInputRegion(QWidget& window, const QRegion& region);

} // namespace corvelle
