#pragma once

#include <QAccessible>
#include <QApplication>
#include <QString>

// The accessible name of the widget with the keyboard focus, empty without one: what a screen
// reader announces when the focus lands.
inline QString focusedName() {
    QWidget* focused = QApplication::focusWidget();
    QAccessibleInterface* accessible = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}
