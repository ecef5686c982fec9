// The main road as a person presses it, on the real corvelle (CorvelleAppHarness.h): the request
// key right after typing, a request key let go in another window, and clicks on the card, over a
// GTK and a Qt editor. Keys and clicks come at a person's pace; the tests wait for what follows.
#include "CorvelleAppHarness.h"
#include "Support/AccessibleApplication.h"
#include "Support/FieldApp.h"
#include "Support/XTestKeyboard.h"

#include <X11/X.h>
#include <algorithm>
#include <csignal>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;

const QString draft = "i wanted to ask if you could maybe send me the report from last week";
const QString rewrite = "Could you send me last week's report?";

class PressesTest : public CorvelleAppTest, public ::testing::WithParamInterface<FieldApp::Kind> {
protected:
    void SetUp() override {
        CorvelleAppTest::SetUp();
        if (IsSkipped())
            return;
        signIn();
        // Reviews only when asked, and no card opens by itself: every card comes from a press.
        writeSettings({{"hasCompletedOnboarding", true},
                       {"autoSuggest", false},
                       {"autoOpenCard", false},
                       {"typingGaps", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}}});
        answerRewritesWith(rewrite);
        // A typist: each key held 50 ms, the next 90 ms after.
        keyboard.setPace(50ms, 90ms);
    }

    // Corvelle started over the editor's field holding `text`, the editor active: it holds the
    // request key once it has read the field.
    ChildProcess& startOver(FieldApp& editor, const QString& text) {
        ChildProcess& corvelle = startServing();
        showEditor(corvelle, editor, text);
        return corvelle;
    }
    void showEditor(ChildProcess& corvelle, FieldApp& editor, const QString& text) {
        EXPECT_EQ(editor.failure(), "");
        EXPECT_TRUE(editor.setText(0, text));
        EXPECT_TRUE(editor.focus(0));
        activate(editor, "Compose");
        EXPECT_TRUE(waitUntil([&] { return holdsRequestKey(); })) << corvelle.errorOutput();
    }
    void switchAccessibility(bool on) {
        ASSERT_EQ(desktop().run({"busctl", "--user", "set-property", "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Status", "IsEnabled", "b", on ? "true" : "false"}),
                  0);
    }

    std::optional<unsigned long> windowTitled(pid_t process, const QString& title) const {
        for (const auto& window : windows(process))
            if (window.title == title)
                return window.id;
        return std::nullopt;
    }
    void activate(FieldApp& app, const QString& title) {
        std::optional<unsigned long> window;
        ASSERT_TRUE(waitUntil([&] { return (window = windowTitled(app.pid(), title)).has_value(); }));
        ASSERT_EQ(desktop().run({"xdotool", "windowactivate", "--sync", std::to_string(*window)}), 0);
    }

    bool holdsRequestKey() const { return isKeyGrabbed(desktop().display(), "p", ControlMask | Mod1Mask); }
    // The card (the badge is the small window), shown.
    std::optional<ProgramWindow> card(pid_t corvelle) const {
        for (const auto& window : windows(corvelle))
            if (window.geometry.width() >= 120 && window.geometry.height() >= 120)
                return window;
        return std::nullopt;
    }
    // The card shown with the suggestion, its keys claimed.
    bool showsSuggestion(pid_t corvelle) const {
        return card(corvelle) && isKeyGrabbed(desktop().display(), "Return", ControlMask | Mod1Mask);
    }
    bool hasKeyboard(pid_t process) const { return keyboard.reaches(process); }

    XTestKeyboard keyboard{desktopApp->desktop().display()};
};

// Ctrl+Alt+P pressed right after typing takes the keyboard from the editor for a moment (the key's
// grab): the card shows every time, and the rewrite is accepted with Ctrl+Alt+Return right after
// it shows, twenty times over.
TEST_P(PressesTest, TheRequestKeyRightAfterTypingShowsTheCardEveryTime) {
    FieldApp editor(desktop(), GetParam(), 1, "Compose");
    ChildProcess& corvelle = startOver(editor, rewrite);
    for (int press = 1; press <= 20; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        keyboard.type(" again");
        keyboard.chord("p", {"Control_L", "Alt_L"});
        ASSERT_TRUE(waitUntil([&] { return showsSuggestion(corvelle.pid()); }))
            << "field: " << editor.text(0).value_or("?").toStdString() << "\n"
            << corvelle.errorOutput();
        keyboard.chord("Return", {"Control_L", "Alt_L"});
        ASSERT_TRUE(waitUntil([&] { return editor.text(0) == rewrite; }))
            << editor.text(0).value_or("?").toStdString();
    }
}

// Ctrl+Alt+P held in the editor, another window activated, P let go there, and back: the next
// press is a press.
TEST_P(PressesTest, TheRequestKeyLetGoInAnotherWindowIsPressedAnewBackInTheEditor) {
    FieldApp notes(desktop(), FieldApp::Kind::qtTextEdit, 1, "Notes");
    ASSERT_EQ(notes.failure(), "");
    FieldApp editor(desktop(), GetParam(), 1, "Compose");
    ChildProcess& corvelle = startOver(editor, draft);

    keyboard.down({"Control_L", "Alt_L", "p"});
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/rewrite") == 1; })) << corvelle.errorOutput();
    activate(notes, "Notes");
    // An empty field: Corvelle holds no key there.
    ASSERT_TRUE(waitUntil([&] { return !holdsRequestKey() && !card(corvelle.pid()); }))
        << corvelle.errorOutput();
    keyboard.up({"Control_L", "Alt_L", "p"});

    activate(editor, "Compose");
    ASSERT_TRUE(waitUntil([&] { return holdsRequestKey(); })) << corvelle.errorOutput();
    keyboard.chord("p", {"Control_L", "Alt_L"});
    EXPECT_TRUE(waitUntil([&] { return showsSuggestion(corvelle.pid()); })) << corvelle.errorOutput();
}

// Where a click on the card meets none of its buttons, from the card window's top left: the header
// beside its controls, the gap under them, the text well, the gap above the footer and the footer
// beside its buttons, found from the parts the card names over accessibility.
std::vector<QPoint> emptySpots(const std::vector<AccessibleNode>& nodes, QPoint origin) {
    auto rectOf = [&](const std::string& name) -> std::optional<QRect> {
        for (const auto& node : nodes)
            if (node.name == name && node.width > 0)
                return QRect(node.x, node.y, node.width, node.height);
        return std::nullopt;
    };
    const auto cardRect = rectOf("Suggested rewrite"), well = rectOf("Suggested text"),
               toggle = rectOf("Show changes"), clean = rectOf("Show clean text"),
               close = rectOf("Close suggestion"), accept = rectOf("Accept suggestion");
    if (!cardRect || !well || !toggle || !clean || !close || !accept)
        return {};
    const int middle = cardRect->center().x();
    std::vector<QPoint> spots{
        QPoint(cardRect->left() + 12, (cardRect->top() + toggle->top()) / 2),
        QPoint((clean->right() + close->left()) / 2, close->center().y()),
        QPoint(middle, (toggle->bottom() + well->top()) / 2),
        well->center(),
        QPoint(well->left() + 10, well->top() + 6),
        QPoint(middle, (well->bottom() + accept->top()) / 2),
        QPoint(cardRect->left() + 12, accept->center().y()),
    };
    for (QPoint& spot : spots)
        spot -= origin;
    return spots;
}

// Clicks on the card's empty parts keep it and give it the keyboard; Tab and Shift+Tab go round its
// buttons, Return presses the one with the ring, Ctrl+Alt+Return accepts whichever has it, Escape
// dismisses, and the keyboard goes back to the editor after each.
TEST_P(PressesTest, ClicksOnTheCardKeepItAndItsKeysWork) {
    // The card's parts, as a Corvelle started on the desktop with accessibility on names them.
    std::vector<QPoint> spots;
    {
        FieldApp editor(desktop(), GetParam(), 1, "Compose");
        ChildProcess& first = startOver(editor, draft);
        keyboard.chord("p", {"Control_L", "Alt_L"});
        ASSERT_TRUE(waitUntil([&] { return showsSuggestion(first.pid()); })) << first.errorOutput();
        const QPoint origin = card(first.pid())->geometry.topLeft();
        AccessibleApplication overlay(first.pid());
        ASSERT_TRUE(waitUntil([&] { return !(spots = emptySpots(overlay.nodes(), origin)).empty(); }));
        ::kill(first.pid(), SIGTERM);
        ASSERT_EQ(first.exitStatus(), 0) << first.errorOutput();
    }

    // A first run: Corvelle starts and asks for accessibility in its window, the user switches it
    // on, closes the window and opens the editor. The accessibility bus shows the editor, not
    // Corvelle's own windows.
    switchAccessibility(false);
    ChildProcess& corvelle = startServing();
    ASSERT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); })) << corvelle.errorOutput();
    switchAccessibility(true);
    for (const auto& window : windows(corvelle.pid()))
        if (window.title.startsWith(QStringLiteral("Corvelle \u2013 ")))
            closeWindow(desktop().display(), window.id);
    ASSERT_TRUE(waitUntil([&] { return !showsMainWindow(corvelle.pid()); }));
    FieldApp notes(desktop(), FieldApp::Kind::qtTextEdit, 1, "Notes");
    ASSERT_EQ(notes.failure(), "");
    FieldApp editor(desktop(), GetParam(), 1, "Compose");
    showEditor(corvelle, editor, draft);
    keyboard.chord("p", {"Control_L", "Alt_L"});
    ASSERT_TRUE(waitUntil([&] { return showsSuggestion(corvelle.pid()); })) << corvelle.errorOutput();
    const QPoint origin = card(corvelle.pid())->geometry.topLeft();
    for (int click = 1; click <= 20; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        ASSERT_TRUE(showsSuggestion(corvelle.pid())) << corvelle.errorOutput();
        const QPoint spot = origin + spots[size_t(click) % spots.size()];
        // The pointer comes to rest, the button goes down and up.
        testing::click(desktop().display(), spot, 300ms, 80ms);
        ASSERT_TRUE(waitUntil([&] { return hasKeyboard(corvelle.pid()); }))
            << "at " << spot.x() << "," << spot.y();
    }
    // The pointer goes elsewhere; the card keeps the keyboard.
    movePointer(desktop().display(), QPoint(2, 2));
    ASSERT_TRUE(showsSuggestion(corvelle.pid())) << corvelle.errorOutput();
    ASSERT_TRUE(hasKeyboard(corvelle.pid()));

    // Shift+Tab wraps round to Accept, Tab round to the first button, Shift+Tab back to Accept.
    keyboard.chord("Tab", {"Shift_L"});
    keyboard.press("Tab");
    keyboard.chord("Tab", {"Shift_L"});
    keyboard.press("Return");
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite; }))
        << editor.text(0).value_or("?").toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(editor.pid()); }));
    keyboard.type(" Thanks");
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite + " Thanks"; }))
        << editor.text(0).value_or("?").toStdString();

    // Another card, clicked into and dismissed with Escape.
    auto clickIntoANewCard = [&](const char* step) {
        SCOPED_TRACE(step);
        keyboard.chord("p", {"Control_L", "Alt_L"});
        ASSERT_TRUE(waitUntil([&] { return showsSuggestion(corvelle.pid()); })) << corvelle.errorOutput();
        testing::click(desktop().display(), card(corvelle.pid())->geometry.topLeft() + spots[3], 300ms, 80ms);
        ASSERT_TRUE(waitUntil([&] { return hasKeyboard(corvelle.pid()); })) << corvelle.errorOutput();
    };
    clickIntoANewCard("to dismiss with Escape");
    if (HasFatalFailure())
        return;
    keyboard.press("Escape");
    EXPECT_TRUE(waitUntil([&] { return !card(corvelle.pid()); })) << corvelle.errorOutput();
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(editor.pid()); }));
    keyboard.type("!");
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite + " Thanks!"; }))
        << editor.text(0).value_or("?").toStdString();

    // A card clicked into, the ring on Dismiss: Ctrl+Alt+Return accepts all the same.
    keyboard.type(" See you");
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite + " Thanks! See you"; }))
        << editor.text(0).value_or("?").toStdString();
    clickIntoANewCard("to accept with Ctrl+Alt+Return");
    if (HasFatalFailure())
        return;
    keyboard.chord("Tab", {"Shift_L"});
    keyboard.chord("Tab", {"Shift_L"});
    keyboard.chord("Return", {"Control_L", "Alt_L"});
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite; }))
        << editor.text(0).value_or("?").toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(editor.pid()); }));

    // A card clicked into, and another window activated: the card goes, the keyboard stays there.
    keyboard.type(" Bye");
    EXPECT_TRUE(waitUntil([&] { return editor.text(0) == rewrite + " Bye"; }))
        << editor.text(0).value_or("?").toStdString();
    clickIntoANewCard("to leave for another window");
    if (HasFatalFailure())
        return;
    activate(notes, "Notes");
    ASSERT_TRUE(waitUntil([&] { return !card(corvelle.pid()); })) << corvelle.errorOutput();
    EXPECT_TRUE(hasKeyboard(notes.pid()));
}

INSTANTIATE_TEST_SUITE_P(Editors, PressesTest,
                         ::testing::Values(FieldApp::Kind::gtkTextView, FieldApp::Kind::qtTextEdit),
                         [](const auto& info) { return FieldApp::name(info.param); });

} // namespace
} // namespace corvelle::testing
