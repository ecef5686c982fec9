#include "CorvellePlatform/Linux/QtClipboard.h"
#include "CorvellePlatform/Linux/X11Compositing.h"
#include "CorvellePlatform/Linux/X11Keyboard.h"
#include "PlatformDesktopApp.h"
#include "Support/ClipboardApp.h"
#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <QStringList>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

auto* const desktopApp = testing::platformDesktopApp();

// Every test runs on the suite's private desktop, or is skipped where one cannot run.
class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
    }
};

using testing::ClipboardApp;
using testing::waitUntil;

std::optional<QByteArray> dataOf(const testing::ClipboardTypes& types, const QString& type) {
    for (const auto& [name, data] : types)
        if (name == type)
            return data;
    return std::nullopt;
}

const ClipboardItem userItem{{{"text/plain", QByteArray("user text \xF0\x9F\x98\x80")},
                              {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                              {"application/x-corvelle-test", QByteArray("\0\1\2\xff custom", 11)}}};

using QtClipboardTest = DesktopServicesTest;
using X11KeyboardTest = DesktopServicesTest;

TEST_F(QtClipboardTest, TheUserItemsOfAnotherApplicationComeBackByteForByte) {
    ClipboardApp other;
    other.setClipboard(userItem.types);
    QtClipboard clipboard;

    const auto saved = clipboard.items();
    // Only the item's own types: neither the selection protocol's targets nor Qt's image type.
    EXPECT_EQ(saved, QList<ClipboardItem>{userItem});

    clipboard.setConcealedText("the rewrite");
    const auto concealed = ClipboardApp::read();
    EXPECT_EQ(dataOf(concealed, "text/plain"), "the rewrite");
    EXPECT_EQ(dataOf(concealed, "x-kde-passwordManagerHint"), "secret");
    EXPECT_FALSE(dataOf(concealed, "image/png"));

    clipboard.setItems(saved);
    const auto restored = ClipboardApp::read();
    for (const auto& [type, data] : userItem.types)
        EXPECT_EQ(dataOf(restored, type), data) << type.toStdString();
    EXPECT_FALSE(dataOf(restored, "x-kde-passwordManagerHint"));

    clipboard.setItems({});
    EXPECT_TRUE(clipboard.items().isEmpty());
}

// Qt claims the clipboard and asks for its data with the time of the last X event it saw, and
// this process sees none while another application takes the clipboard: the X server refuses a
// claim older than the owner's, and the owner a request older than its claim. The user's items
// are read and the write lands all the same, every time.
TEST_F(QtClipboardTest, ReadsAndWritesAfterAnotherApplicationClaimedTheClipboard) {
    QtClipboard clipboard;
    for (int round = 0; round < 3; ++round) {
        // A program just started has seen X events of its own, newer than this process's last.
        ClipboardApp other;
        other.setClipboard({{"text/plain", "the user's copy"}});
        EXPECT_EQ(clipboard.items(), (QList<ClipboardItem>{{{{"text/plain", "the user's copy"}}}}))
            << "round " << round;
        clipboard.setConcealedText("the rewrite");
        EXPECT_EQ(dataOf(ClipboardApp::read(), "text/plain"), "the rewrite") << "round " << round;
    }
}

TEST_F(QtClipboardTest, TheChangeCountMovesForAnotherApplicationsWriteAtOnceAndNotOnItsOwn) {
    ClipboardApp other;
    QtClipboard clipboard;
    clipboard.setConcealedText("the rewrite");
    const auto afterOwnWrite = clipboard.changeCount();
    // Everything Qt reports about this process's own write has arrived once the other
    // application has read it.
    EXPECT_EQ(dataOf(ClipboardApp::read(), "text/plain"), "the rewrite");
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard.changeCount(), afterOwnWrite);

    other.setClipboard({{"text/plain", "copied meanwhile"}});
    // Before this process has seen any event about it.
    const auto afterOtherWrite = clipboard.changeCount();
    EXPECT_NE(afterOtherWrite, afterOwnWrite);
    QCoreApplication::processEvents();
    EXPECT_GE(clipboard.changeCount(), afterOtherWrite);

    clipboard.setItems({ClipboardItem{{{"text/plain", "own"}}}});
    EXPECT_GT(clipboard.changeCount(), afterOtherWrite);
}

// Presses and releases keys as the user would, on a connection of its own.
class UserKeys {
public:
    UserKeys() : display_(XOpenDisplay(nullptr)) {}
    ~UserKeys() {
        for (KeySym symbol : held_)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), False, CurrentTime);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    void press(KeySym symbol) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), True, CurrentTime);
        XSync(display_, False);
        held_.push_back(symbol);
    }
    void release(KeySym symbol) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), False, CurrentTime);
        XSync(display_, False);
        std::erase(held_, symbol);
    }

private:
    Display* display_;
    std::vector<KeySym> held_;
};

TEST_F(X11KeyboardTest, HeldModifierKeysAreReported) {
    X11Keyboard keyboard;
    UserKeys user;
    EXPECT_EQ(keyboard.modifierFlags(), 0u);
    struct Case {
        KeySym symbol;
        std::uint64_t flag;
    };
    for (const Case& c : {Case{XK_Shift_L, Keyboard::shift}, Case{XK_Control_R, Keyboard::control},
                          Case{XK_Alt_L, Keyboard::option}, Case{XK_Super_L, Keyboard::command}}) {
        user.press(c.symbol);
        EXPECT_EQ(keyboard.modifierFlags(), c.flag) << c.symbol;
        user.release(c.symbol);
    }
    user.press(XK_Shift_L);
    user.press(XK_Alt_L);
    EXPECT_EQ(keyboard.modifierFlags(), Keyboard::shift | Keyboard::option);
    user.release(XK_Shift_L);
    user.release(XK_Alt_L);
    user.press(XK_a);
    EXPECT_EQ(keyboard.modifierFlags(), 0u);
}

TEST_F(X11KeyboardTest, TheShortcutReachesTheTargetOnlyWhenItHasTheFocus) {
    ClipboardApp target;
    X11Keyboard keyboard;
    EXPECT_EQ(target.ask("focus"), "ok");
    ASSERT_TRUE(waitUntil([&] { return keyboard.focusedProcess() == target.pid(); }));

    // Another process named as the target: nothing is typed anywhere.
    EXPECT_EQ(keyboard.postCommand(Qt::Key_V, getpid()), Keyboard::PostResult::focusElsewhere);
    EXPECT_EQ(target.ask("keys"), "keys");

    EXPECT_EQ(keyboard.postCommand(Qt::Key_A, target.pid()), Keyboard::PostResult::posted);
    std::string keys;
    EXPECT_TRUE(waitUntil([&] { return (keys = target.ask("keys")) != "keys"; }));
    EXPECT_EQ(keys, "keys Ctrl+A");
    EXPECT_EQ(keyboard.modifierFlags(), 0u);

    // The focus moves to another application's window: the target gets nothing.
    ClipboardApp elsewhere;
    EXPECT_EQ(elsewhere.ask("focus"), "ok");
    ASSERT_TRUE(waitUntil([&] { return keyboard.focusedProcess() == elsewhere.pid(); }));
    EXPECT_EQ(keyboard.postCommand(Qt::Key_V, target.pid()), Keyboard::PostResult::focusElsewhere);
    EXPECT_EQ(elsewhere.ask("keys"), "keys");
    EXPECT_EQ(target.ask("keys"), "keys");
}

// What a compositing manager asks as it starts: the manual redirection of every top-level
// window, which the server grants one client at a time, given back at once. On a connection of
// its own through XCB, whose errors come back with the request (Xlib's error handler is one for
// the whole process).
class RedirectAsker {
public:
    RedirectAsker() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // The extension's version first, as its clients must.
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t majorVersion, minorVersion;
        } query{0, 0, 3, 0, 4};
        const unsigned sequence = send(0, &query, sizeof query, false);
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_wait_for_reply(connection_, sequence, &error));
        ready_ = !error;
        std::free(error);
    }
    ~RedirectAsker() { xcb_disconnect(connection_); }
    bool isReady() const { return ready_; }

    // False when the server refused it.
    bool askAndGiveBack() {
        if (!request(2)) // RedirectSubwindows
            return false;
        request(4); // UnredirectSubwindows
        return true;
    }

private:
    unsigned send(std::uint8_t minor, void* body, std::size_t size, bool isVoid) {
        iovec parts[4] = {{}, {}, {body, size}, {nullptr, 0}};
        xcb_protocol_request_t info{2, &composite_, minor, isVoid};
        return xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &info);
    }
    bool request(std::uint8_t minor) {
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t window;
            std::uint8_t manual, pad[3];
        } body{0, minor, 3, root_, 1, {}};
        xcb_generic_error_t* error = xcb_request_check(connection_, {send(minor, &body, sizeof body, true)});
        const bool granted = !error;
        std::free(error);
        return granted;
    }

    xcb_extension_t composite_{"Composite", 0};
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool ready_ = false;
};

using X11CompositingTest = DesktopServicesTest;

// Each time the compositing selection changes hands, the watcher looks whether the new owner
// draws the windows. Meanwhile another client, as a manager starting up, asks for the windows'
// redirection over and over: the server never refuses it on the watcher's account.
TEST_F(X11CompositingTest, LookingForAManagerNeverRefusesOneThatStarts) {
    RedirectAsker asker;
    ASSERT_TRUE(asker.isReady());
    int answers = 0;
    const Subscription watching = X11Compositing::watch([&](bool) { ++answers; });
    ASSERT_EQ(answers, 1);

    Display* owner = XOpenDisplay(nullptr);
    ASSERT_TRUE(owner);
    const Atom selection = XInternAtom(owner, "_NET_WM_CM_S0", False);
    const Window window = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
    std::atomic<bool> done = false;
    std::atomic<int> asked = 0, refused = 0;
    std::thread asking([&] {
        while (!done) {
            refused += asker.askAndGiveBack() ? 0 : 1;
            ++asked;
        }
    });
    // Forty changes at least, and as many as the asker needs to ask forty times.
    for (int round = 0; round < 40 || (asked < 40 && round < 2000); ++round) {
        const int before = answers;
        XSetSelectionOwner(owner, selection, round % 2 == 0 ? window : None, CurrentTime);
        XSync(owner, False);
        EXPECT_TRUE(waitUntil([&] { return answers > before; })) << "round " << round;
    }
    done = true;
    asking.join();
    XCloseDisplay(owner);
    EXPECT_GE(asked, 40);
    EXPECT_EQ(refused, 0) << "of " << asked << " requests";
}

} // namespace
} // namespace corvelle
