#pragma once

#include <QRegion>

class QWidget;

namespace corvelle {

// Where a top-level window takes the pointer: outside `region` (in the window's own coordinates)
// clicks and motion go to the windows below, as through a transparent part of an overlay. An
// empty region lets everything through. Without input shapes on the display server (or off
// screen) it only records nothing and does nothing. Main thread only.
void setWindowInputRegion(QWidget& window, const QRegion& region);

// A top-level window moved or resized keeps what it shows where it is on the screen until it draws
// anew (static bit gravity), instead of carrying it along with its top left corner to where it
// no longer belongs. Without X it does nothing. Main thread only.
void keepWindowContentInPlace(QWidget& window);

// The window that holds the keyboard focus on the display server now (0 when unknown), and
// giving the focus back to it: a panel that takes the keyboard only when clicked returns it to
// the window that was typed in before, so that what it sets off (a paste) lands there.
quintptr keyboardFocusHolder();
void returnKeyboardFocus(quintptr holder);
// Whether the top-level window holds the keyboard focus on the display server now; true when the
// display server cannot tell (off screen).
bool holdsKeyboardFocus(const QWidget& window);
// Whether one of this process's windows holds it; false when the display server cannot tell.
bool ownWindowHoldsKeyboardFocus();

} // namespace corvelle
