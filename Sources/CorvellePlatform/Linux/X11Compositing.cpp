#include "CorvellePlatform/Linux/X11Compositing.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <iterator>
#include <memory>

namespace corvelle::X11Compositing {

namespace {

bool refused = false;

int noteRefusal(Display*, XErrorEvent* error) {
    refused = refused || error->error_code == BadAccess;
    return 0;
}

// Whether a client draws the top-level windows itself: it holds their manual redirection, which
// the server grants one client only, so asking for it on a window of ours is refused. One that
// lets the server draw them (xcompmgr -a, automatic redirection) blends nothing, and the
// transparent pixels of a window show black as without a compositing manager.
//
// While the redirection is ours, a manager that starts would be refused it and give up; the
// server is grabbed for that moment, so a manager's request waits until it is free again.
bool drawsWindows(Display* display, Window probe) {
    XSync(display, False);
    refused = false;
    auto* previous = XSetErrorHandler(&noteRefusal);
    XGrabServer(display);
    XCompositeRedirectWindow(display, probe, CompositeRedirectManual);
    XSync(display, False);
    const bool taken = refused;
    if (!taken)
        XCompositeUnredirectWindow(display, probe, CompositeRedirectManual);
    XUngrabServer(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    return taken;
}

} // namespace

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
    int compositeEvents = 0, compositeErrors = 0;
    const bool canProbe = XCompositeQueryExtension(display, &compositeEvents, &compositeErrors);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    // A top-level window that is never shown: a compositing manager redirects it with the others.
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // A new owner, and an owner that goes away however it ends, each bring one event.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    // A manager redirects the windows a moment after it takes the selection: a new owner that
    // does not draw them yet is asked again a few times, until it does.
    auto askings = std::make_shared<int>(0);
    auto report = std::make_shared<std::function<void(int)>>();
    *report = [display, selection, probe, canProbe, changed, notifier, askings,
               weak = std::weak_ptr(report)](int later) {
        const bool owned = XGetSelectionOwner(display, selection) != None;
        const bool blended = owned && (!canProbe || drawsWindows(display, probe));
        changed(blended);
        static constexpr int againAfter[] = {100, 400, 1500};
        if (!owned || blended || later >= int(std::size(againAfter)))
            return;
        QTimer::singleShot(againAfter[later], notifier, [askings, asking = *askings, weak, later] {
            if (auto again = weak.lock(); again && *askings == asking)
                (*again)(later + 1);
        });
    };
    (*report)(0);
    QObject::connect(notifier, &QSocketNotifier::activated, [display, eventBase, askings, report] {
        bool seen = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            seen = seen || event.type == eventBase + XFixesSelectionNotify;
        }
        if (seen) {
            ++*askings;
            (*report)(0);
        }
    });
    return Subscription([notifier, display, probe] {
        delete notifier;
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
    });
}

} // namespace corvelle::X11Compositing
