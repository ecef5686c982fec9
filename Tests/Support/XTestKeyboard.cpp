/*
 * Plays a keyboard through the XTEST extension on an X connection of its own, so keys go to
 * whichever window has the focus. Text becomes keysyms, tap finds a key code for each one, and key
 * sends the events. The pauses travel with the events and are kept by the server, so XSync returns
 * only after they have passed. When the display cannot be opened, the callers of key and tap
 * return early, since those two use display_ unchecked.
 */
#include "Support/XTestKeyboard.h"

#include "Support/EventLoop.h"

#include <QList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <utility>
#include <vector>

namespace corvelle::testing {

XTestKeyboard::XTestKeyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_)
        return;
    // A key code without any symbol: free to stand for any character for a moment.
    int minimum = 0, maximum = 0, perKeycode = 0;
    XDisplayKeycodes(display_, &minimum, &maximum);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(minimum), maximum - minimum + 1, &perKeycode);
    // The map holds perKeycode symbols for each code, starting at the lowest code: with minimum 8
    // and perKeycode 7, code 10 owns entries 14 to 20. The search runs from the top and takes the
    // first code whose entries are all empty.
    for (int code = maximum; code >= minimum && map; --code) {
        bool empty = true;
        for (int i = 0; i < perKeycode; ++i)
            empty = empty && map[(code - minimum) * perKeycode + i] == NoSymbol;
        if (empty) {
            spareKeycode_ = code;
            break;
        }
    }
    if (map)
        XFree(map);
}

XTestKeyboard::~XTestKeyboard() {
    if (!display_)
        return;
    // The mapping belongs to the server and outlives this connection, so the borrowed code is
    // emptied again for the other clients.
    if (spareKeycode_) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_, spareKeycode_, 2, none, 1);
    }
    XCloseDisplay(display_);
}

// The focus often sits on an inner window that carries no process id, so the search climbs from it
// through the parents until a window names the process or the root is reached.
bool XTestKeyboard::reaches(pid_t process) const {
    if (!display_)
        return false;
    Window at = None;
    int revertTo = RevertToNone;
    XGetInputFocus(display_, &at, &revertTo);
    const Window root = DefaultRootWindow(display_);
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    // None and PointerRoot are special focus values, not windows that could be queried.
    while (at != None && at != PointerRoot && at != root) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, at, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // Xlib delivers 32-bit properties as an array of long, even where long has 64 bits,
            // hence the unsigned long.
            const bool ours = format == 32 && count == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == process;
            XFree(data);
            if (ours)
                return true;
        }
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display_, at, &rootReturn, &parent, &children, &childCount))
            return false;
        // Only the parent is wanted, but the child list comes with it and must be freed.
        if (children)
            XFree(children);
        at = parent;
    }
    return false;
}

// hold is how long a key stays down, gap the wait before the next press.
void XTestKeyboard::setPace(std::chrono::milliseconds hold, std::chrono::milliseconds gap) {
    hold_ = static_cast<unsigned long>(hold.count());
    gap_ = static_cast<unsigned long>(gap.count());
}

// The delay is in milliseconds, and the server waits that long before it plays the event.
void XTestKeyboard::key(unsigned int keycode, bool press, unsigned long delay) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, delay);
}

void XTestKeyboard::tap(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    bool shift = false;
    if (code) {
        // Only the plain and the Shift level of the first layout group can be typed here. A symbol
        // found elsewhere, such as behind AltGr, goes to the spare key code instead.
        if (XkbKeycodeToKeysym(display_, code, 0, 0) == keysym)
            shift = false;
        else if (XkbKeycodeToKeysym(display_, code, 0, 1) == keysym)
            shift = true;
        else
            code = 0;
    }
    if (!code && spareKeycode_) {
        // The same symbol on both levels makes it come out with or without Shift.
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, spareKeycode_, 2, both, 1);
        XSync(display_, False);
        code = KeyCode(spareKeycode_);
    }
    // With neither a key nor a spare code the character is left out, and the caller is not told.
    if (!code)
        return;
    const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift)
        key(shiftCode, true, gap_);
    // With hold 40 and gap 60, a shifted key has Shift down at 60, the key down at 80 and up at
    // 120, and Shift up at 140. A plain key goes down at 60 and up at 100.
    key(code, true, shift ? hold_ / 2 : gap_);
    key(code, false, hold_);
    if (shift)
        key(shiftCode, false, hold_ / 2);
    XSync(display_, False);
}

void XTestKeyboard::type(const QString& text) {
    if (!display_)
        return;
    // Whole code points are used, so a surrogate pair is one key. Outside ASCII the keysym is the
    // code point plus 0x01000000: U+20AC becomes 0x010020AC.
    for (const uint codePoint : text.toUcs4()) {
        unsigned long keysym;
        if (codePoint == '\n')
            keysym = XK_Return;
        else if (codePoint == '\t')
            keysym = XK_Tab;
        else if (codePoint >= 0x20 && codePoint <= 0x7e)
            keysym = codePoint; // Latin-1 keysyms are the characters themselves
        else
            keysym = 0x01000000 + codePoint;
        tap(keysym);
    }
}

// Waits for each character to show before sending the next: with "ab" in the field, typing "cd"
// expects "abc", then "abcd". The caret must therefore be at the end, and a field that alters the
// text makes this return false.
bool XTestKeyboard::typeInto(const QString& text, const std::function<std::optional<QString>()>& fieldText) {
    const std::optional<QString> start = fieldText();
    if (!start)
        return false;
    QString expected = *start;
    for (const uint codePoint : text.toUcs4()) {
        expected += QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        type(QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1));
        if (!waitUntil([&] { return fieldText() == expected; }))
            return false;
    }
    return true;
}

void XTestKeyboard::press(const char* keysymName, bool control) {
    if (!display_)
        return;
    const KeySym keysym = XStringToKeysym(keysymName);
    const KeyCode controlCode = XKeysymToKeycode(display_, XK_Control_L);
    // Control goes down before the tap and up after it, so the whole key stroke falls inside.
    if (control)
        XTestFakeKeyEvent(display_, controlCode, True, CurrentTime);
    tap(keysym);
    if (control) {
        XTestFakeKeyEvent(display_, controlCode, False, CurrentTime);
        XSync(display_, False);
    }
}

void XTestKeyboard::chord(const char* keysymName, std::initializer_list<const char*> modifiers) {
    if (!display_)
        return;
    down(modifiers);
    // tap waits gap_ before its press, but down has already spent the full gap, so the key follows
    // the modifiers after half a hold. The caller's pace is put back afterwards.
    const unsigned long gap = std::exchange(gap_, hold_ / 2);
    tap(XStringToKeysym(keysymName));
    gap_ = gap;
    up(modifiers);
}

void XTestKeyboard::down(std::initializer_list<const char*> keysymNames) {
    if (!display_)
        return;
    // Only the first key waits the full gap; the others follow at half a hold.
    unsigned long delay = gap_;
    for (const char* name : keysymNames) {
        key(XKeysymToKeycode(display_, XStringToKeysym(name)), true, delay);
        delay = hold_ / 2;
    }
    XSync(display_, False);
}

void XTestKeyboard::up(std::initializer_list<const char*> keysymNames) {
    if (!display_)
        return;
    std::vector<const char*> names(keysymNames);
    unsigned long delay = hold_;
    // Releases run backwards, so the key pressed last comes up first. The first release waits out
    // the hold and the rest follow at once.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        key(XKeysymToKeycode(display_, XStringToKeysym(*name)), false, delay);
        delay = 0;
    }
    XSync(display_, False);
}

} // namespace corvelle::testing
