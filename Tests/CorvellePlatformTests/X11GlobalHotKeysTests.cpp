#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace corvelle {
namespace {

using testing::ChildProcess;

// The test's own connection: it types with XTest and plays the other program that holds a key.
class XClient {
public:
    explicit XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_)
            throw std::runtime_error("cannot open " + display);
    }
    ~XClient() { XCloseDisplay(display_); }

    void press(const std::vector<KeySym>& chord) {
        for (KeySym sym : chord)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
        for (auto sym = chord.rbegin(); sym != chord.rend(); ++sym)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *sym), False, CurrentTime);
        XSync(display_, False);
    }
    // The chord's keys pressed, and let go in the reverse order.
    void down(const std::vector<KeySym>& chord) {
        for (KeySym sym : chord)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
        XSync(display_, False);
    }
    void up(const std::vector<KeySym>& chord) {
        for (auto sym = chord.rbegin(); sym != chord.rend(); ++sym)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *sym), False, CurrentTime);
        XSync(display_, False);
    }
    // Holds the chord down while its last key repeats `repeats` times, as a held key does.
    void hold(const std::vector<KeySym>& chord, int repeats) {
        for (KeySym sym : chord)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
        for (int i = 0; i < repeats; ++i)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, chord.back()), True, CurrentTime);
        for (auto sym = chord.rbegin(); sym != chord.rend(); ++sym)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *sym), False, CurrentTime);
        XSync(display_, False);
    }
    // The keyboard's lock state as the server keeps it.
    unsigned lockedModifiers() {
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    bool grab(KeySym sym, unsigned modifiers) {
        XSync(display_, False);
        failed_ = false;
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            failed_ = true;
            return 0;
        });
        XGrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !failed_;
    }
    void ungrab(KeySym sym, unsigned modifiers) {
        XUngrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }

private:
    static inline bool failed_ = false;
    Display* display_;
};

// An X server of the test's own (no accessibility bus, no window manager: the grabs are on the
// root window), a Qt program holding hot keys on it, and the test's own X connection.
class X11GlobalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.skipReason().empty())
            GTEST_SKIP() << desktop.skipReason();
        ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
        client = std::make_unique<XClient>(desktop.display());
        auto environment = desktop.environment();
        environment["QT_QPA_PLATFORM"] = "xcb";
        // The keyboard library under Qt's xcb plugin reads past a string in a way the strict
        // check flags.
        environment["ASAN_OPTIONS"] = "strict_string_checks=0:detect_leaks=0";
        fixture = std::make_unique<ChildProcess>(testing::buildDir() / "fixtures" / "HotKeyFixture",
                                                 std::vector<std::string>{}, environment);
        ASSERT_EQ(next(), "ready") << fixture->errorOutput();
    }

    std::string next() {
        auto line = fixture->readLine();
        if (!line)
            return "(no answer) " + fixture->errorOutput();
        return line->substr(0, line->find('\n'));
    }
    std::string command(const std::string& line) {
        fixture->write(line + "\n");
        return next();
    }

    testing::PrivateDesktop desktop{testing::PrivateDesktop::Options{false, false}};
    std::unique_ptr<XClient> client;
    std::unique_ptr<ChildProcess> fixture;
};

const std::vector<KeySym> controlAltP{XK_Control_L, XK_Alt_L, XK_p};
const std::vector<KeySym> controlAltReturn{XK_Control_L, XK_Alt_L, XK_Return};

TEST_F(X11GlobalHotKeysTest, AGrabbedKeyPressedWithXTestReachesThePressHandlerUnderEveryLock) {
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    ASSERT_EQ(command("register 3 Escape none"), "registered 3");

    struct Case {
        const char* name;
        std::vector<KeySym> toggle; // lock keys switched on before the press
        unsigned locked;
    };
    for (const Case& c : {Case{"no lock", {}, 0u}, Case{"Num Lock", {XK_Num_Lock}, unsigned(Mod2Mask)},
                          Case{"Num Lock and Caps Lock", {XK_Caps_Lock}, unsigned(Mod2Mask | LockMask)}}) {
        SCOPED_TRACE(c.name);
        for (KeySym lock : c.toggle)
            client->press({lock});
        ASSERT_EQ(client->lockedModifiers() & (Mod2Mask | LockMask), c.locked);
        client->press(controlAltP);
        ASSERT_EQ(next(), "pressed 1");
        client->press({XK_Escape});
        ASSERT_EQ(next(), "pressed 3");
    }
}

TEST_F(X11GlobalHotKeysTest, OtherKeysAndReleasedKeysAreNotReported) {
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    ASSERT_EQ(command("register 3 Escape none"), "registered 3");
    // Presses reach the fixture in order, so the next report after a key that must not be
    // reported is the marker's.
    client->press({XK_Control_L, XK_Alt_L, XK_q});
    client->press({XK_Control_L, XK_p});
    client->press({XK_p});
    client->press({XK_Escape});
    EXPECT_EQ(next(), "pressed 3");

    ASSERT_EQ(command("unregister 1"), "unregistered 1");
    client->press(controlAltP);
    client->press({XK_Escape});
    EXPECT_EQ(next(), "pressed 3");
}

TEST_F(X11GlobalHotKeysTest, AHeldKeyActsOncePerPress) {
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    ASSERT_EQ(command("register 3 Escape none"), "registered 3");
    client->hold(controlAltP, 5);
    client->press({XK_Escape});
    EXPECT_EQ(next(), "pressed 1");
    EXPECT_EQ(next(), "pressed 3");
    client->press(controlAltP);
    EXPECT_EQ(next(), "pressed 1");
}

// The key is given up while it is held (the field it served went away) and let go with nothing
// grabbed: the next press of it, once it is taken again, is a press.
TEST_F(X11GlobalHotKeysTest, AKeyLetGoWhileNothingIsGrabbedIsPressedAnewNextTime) {
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    client->down(controlAltP);
    ASSERT_EQ(next(), "pressed 1");
    ASSERT_EQ(command("unregister 1"), "unregistered 1");
    client->up(controlAltP);
    ASSERT_EQ(command("sync"), "synced");
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    client->press(controlAltP);
    EXPECT_EQ(next(), "pressed 1");
}

TEST_F(X11GlobalHotKeysTest, AKeyAnotherProgramHoldsIsRefusedWithoutHarm) {
    ASSERT_TRUE(client->grab(XK_Return, ControlMask | Mod1Mask));
    EXPECT_EQ(command("register 2 Return ctrl+alt"), "refused 2");
    // Still running, and other keys still work.
    ASSERT_EQ(command("register 1 P ctrl+alt"), "registered 1");
    client->press(controlAltP);
    EXPECT_EQ(next(), "pressed 1");

    // Once the other program lets go, the key can be had.
    client->ungrab(XK_Return, ControlMask | Mod1Mask);
    ASSERT_EQ(command("register 2 Return ctrl+alt"), "registered 2");
    client->press(controlAltReturn);
    EXPECT_EQ(next(), "pressed 2");
}

TEST_F(X11GlobalHotKeysTest, AKeyHeldElsewhereOnlyUnderNumLockIsRefusedAndNothingOfItStaysGrabbed) {
    ASSERT_TRUE(client->grab(XK_Return, ControlMask | Mod1Mask | Mod2Mask));
    EXPECT_EQ(command("register 2 Return ctrl+alt"), "refused 2");
    // The variants the fixture did get were released: the plain combination is free for others.
    EXPECT_TRUE(client->grab(XK_Return, ControlMask | Mod1Mask));
}

} // namespace
} // namespace corvelle
