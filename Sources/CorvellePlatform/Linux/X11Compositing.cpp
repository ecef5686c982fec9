#include "CorvellePlatform/Linux/X11Compositing.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace corvelle::X11Compositing {

Subscription watch(std::function<void(bool composited)> changed) {
    // A connection of its own: its events never mix with Qt's.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return {};
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    // A new owner, and an owner that goes away however it ends, each bring one event.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    auto owned = [display, selection] { return XGetSelectionOwner(display, selection) != None; };
    changed(owned());
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [display, eventBase, owned, changed] {
        bool seen = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            seen = seen || event.type == eventBase + XFixesSelectionNotify;
        }
        if (seen)
            changed(owned());
    });
    return Subscription([notifier, display] {
        delete notifier;
        XCloseDisplay(display);
    });
}

} // namespace corvelle::X11Compositing
