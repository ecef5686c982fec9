#include "CorvellePlatform/Linux/QtClipboard.h"
#include "CorvellePlatform/Linux/X11Keyboard.h"
#include "Support/ClipboardApp.h"
#include "PlatformDesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <QStringList>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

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

} // namespace
} // namespace corvelle
