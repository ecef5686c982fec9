/*
 * Drives the main window as a user would, by keys, clicks, links and splitter moves, and checks
 * what it then shows, in widget state or in the pixels of a rendered image. Most tests get their
 * window from the fixture's view(), which joins the fixture's account and router with the settings
 * and statistics of the base fixture. Page changes meet in the router: a key press, a link or
 * setSelection() changes its selection, and the sidebar, the title and the page follow. Tests call
 * settle() after such a change before they look at the page. The application's own window is
 * tested through WindowCoordinator, which works with the shared router instead.
 */
#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/MainWindow/MainWindowDetail.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowSidebar.h"
#include "CorvelleAppUI/MainWindow/MainWindowView.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/MenuBarRow.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvelleAppUI/Support/SettingsStatusDot.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ThemedScrollBar.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "MainWindowTestSupport.h"
#include "Support/ScriptedAccountService.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <deque>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// Holds what a view is built from. The account and the router belong to one test and stay the same
// across the views it makes in a loop.
class MainWindowFrameTest : public testing::MainWindowTest {
protected:
    // Makes and shows a view whose permission status is pinned, by default to nothing missing, so
    // that the machine's live state plays no part. Pass std::nullopt to let the view follow the
    // live trust and the shared account model instead.
    MainWindowView*
    view(std::optional<SettingsPermissionsState> pinned = SettingsPermissionsState{true, std::nullopt},
         Appearance appearance = Appearance::light) {
        auto* made = new MainWindowView(
            account, [this] { ++replays; }, *settings, *stats, router);
        QWidget* w = window(made, appearance);
        // The pin goes into the environment before show(), so the first visible state already has
        // it.
        if (pinned)
            EnvironmentScope::on(w).set(settingsPermissionsOverride, pinned);
        // The pixel tests count on this size: they sample at fixed points of a 900 by 620 window.
        w->resize(900, 620);
        w->show();
        settle();
        return made;
    }
    // Sends a press and its release straight to the widget. sendEvent() returns once the event is
    // handled, so the effect can be checked right after, and the window need not be active.
    static void press(QWidget* target, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    // Takes the first ThemedLabel in the page as its title, so a page that puts another label
    // before its title would break the callers. A page that is no SettingsPage gives an empty
    // string.
    static QString pageTitle(MainWindowView* v) {
        auto* page = qobject_cast<SettingsPage*>(v->detail()->page());
        return page ? page->findChild<ThemedLabel*>()->text() : QString();
    }

    AccountModel account;
    MainWindowRouter router;
    // Counts calls of the replay callback that view() hands to each window.
    int replays = 0;
};

// Samples a few points instead of comparing whole images, so text rendering may differ between
// machines without failing the test.
TEST_F(MainWindowFrameTest, TheWindowRendersWithItsSidebarAt900By620) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        MainWindowView* v = view(SettingsPermissionsState{false, std::nullopt}, appearance);
        QWidget* w = v->window();
        EnvironmentScope::on(w).setSnapshot(true);
        const QImage image = WidgetSnapshot::render(w, 2);
        keep(image, std::string("window-home-") + (appearance == Appearance::dark ? "dark" : "light"));
        // Rendered at scale 2, the window gives 1800 by 1240 pixels, while the points sampled
        // below stay in window coordinates.
        EXPECT_EQ(image.size(), QSize(900, 620) * 2);
        EXPECT_EQ(v->sidebar()->width(), 216);
        EXPECT_TRUE(near(pixelAt(image, QPointF(4, 300)), Theme::paper2().resolved(appearance)));
        // x is 229, past the 216 of the sidebar and into the margin of the page.
        EXPECT_TRUE(near(pixelAt(image, QPointF(216 + 1 + 12, 12)), Theme::paper().resolved(appearance)));
        // The selected row (Home) sits on the accent's tint, the others on the sidebar.
        const QRect home =
            v->sidebar()->list()->visualItemRect(v->sidebar()->list()->item(MainWindowSection::home));
        // visualItemRect() is relative to the list's viewport, so the point is mapped from there
        // and not from the list. 16 in from the row's right end keeps it clear of the title.
        const QPoint inHome =
            v->sidebar()->list()->viewport()->mapTo(w, QPoint(home.right() - 16, home.center().y()));
        // The tint is faint, so the tolerance is narrowed to 4: the row has to differ from the
        // sidebar's paper by more than that.
        EXPECT_FALSE(near(pixelAt(image, inHome), Theme::paper2().resolved(appearance), 4));
        EXPECT_EQ(v->windowTitle(), "Home");
        EXPECT_EQ(v->sidebar()->statusTitle()->text(), "Setup needed");
    }
}

// Covers the smallest window allowed, 860 by 600, where the button has the least room, up to a
// wide one, in both appearances.
TEST_F(MainWindowFrameTest, ThePermissionsButtonKeepsItsWholeLabelAtEveryWindowSize) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark})
        for (const QSize size : {QSize(860, 600), QSize(900, 620), QSize(1000, 700), QSize(1400, 800)}) {
            const std::string name = "window-permissions-" + std::to_string(size.width()) + "x" +
                                     std::to_string(size.height()) +
                                     (appearance == Appearance::dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            MainWindowView* v = view(SettingsPermissionsState{false, std::nullopt}, appearance);
            QWidget* w = v->window();
            EnvironmentScope::on(w).setSnapshot(true);
            // The window is resized after it was shown at 900 by 620, so this also checks that the
            // page lays itself out again.
            w->resize(size);
            // The router outlives the round: from the second round on it already holds this
            // section when the view is made.
            router.setSelection(MainWindowSection::permissions);
            settle();
            auto* page = qobject_cast<MainWindowPermissionsSection*>(v->detail()->page());
            ASSERT_NE(page, nullptr);
            PaintedButton* button = page->requestButton();
            ASSERT_TRUE(button->isVisibleTo(w));
            // Its label is drawn whole when the button is as wide as the label asks.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->accessibleText().toStdString() << " is cut";
            // The button's rectangle is brought into page coordinates, as its own position is
            // relative to its direct parent.
            const QRect inPage(button->mapTo(page, QPoint()), button->size());
            EXPECT_TRUE(page->rect().contains(inPage)) << "the button runs out of the page";
            const QImage image = WidgetSnapshot::render(w, 2);
            keep(image, name);
            EXPECT_TRUE(testing::showsWhole(page, w, image));
        }
}

// Walks down the right edge of each page and compares it with where the scroll bar says its thumb
// is, so that drawing and geometry cannot drift apart.
TEST_F(MainWindowFrameTest, EveryPageShowsWholeWithAScrollBarOfItsAppearanceAt900By620) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark})
        for (const MainWindowSection section : allMainWindowSections) {
            const std::string name =
                std::string(rawValue(section)) + (appearance == Appearance::dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            MainWindowView* v = view(SettingsPermissionsState{false, std::nullopt}, appearance);
            QWidget* w = v->window();
            EnvironmentScope::on(w).setSnapshot(true);
            router.setSelection(section);
            settle();
            auto* page = qobject_cast<SettingsPage*>(v->detail()->page());
            ASSERT_NE(page, nullptr);
            // Inside the window a page scrolls, unlike a page shown alone at its natural height.
            ASSERT_TRUE(page->scrolls());
            const QImage image = WidgetSnapshot::render(w, 2);
            keep(image, "window-" + name);
            EXPECT_TRUE(testing::showsWhole(page, w, image));

            // The right edge: the page's paper beside the thumb, the thumb in the page's ink.
            auto* bar = qobject_cast<ThemedScrollBar*>(page->scrollArea()->verticalScrollBar());
            ASSERT_NE(bar, nullptr);
            const QColor paper = Theme::paper().resolved(appearance);
            QColor ink = Theme::ink().resolved(appearance);
            // The thumb is ink at a quarter opacity. The colour expected in the image is therefore
            // this ink laid over the paper, not the ink itself.
            ink.setAlphaF(0.25);
            // For a hidden bar the empty rectangle has top 0 and bottom -1. Each y from 1 up then
            // lies below it, and the loop expects bare paper all the way down.
            const QRect thumb =
                bar->isVisible() ? bar->thumbRect().translated(bar->mapTo(w, QPoint())) : QRect();
            // The bar shows exactly when the body is taller than the viewport.
            EXPECT_EQ(bar->isVisible(), page->body()->height() > page->scrollArea()->viewport()->height());
            if (bar->isVisible()) {
                // The bar ends flush with the window's right edge; the sample columns below are
                // measured from there.
                EXPECT_EQ(bar->mapTo(w, QPoint(bar->width(), 0)).x(), 900);
                EXPECT_GT(thumb.height(), 40);
            }
            // Samples each fourth row, from y 1 to y 617.
            for (int y = 1; y < 620; y += 4) {
                // The thumb is 6 wide and stands 3 off the edge, from x 891 to 897. So x 898.5
                // falls in the gap beside it and x 894 on its middle.
                const QPointF outside(900 - 1.5, y + 0.5), middle(900 - 3 - 3, y + 0.5);
                ASSERT_TRUE(near(pixelAt(image, outside), paper)) << "y " << y;
                // Rows near the two ends of the thumb match neither branch and go unchecked,
                // because the round ends blend ink and paper there.
                if (y < thumb.top() - 1 || y > thumb.bottom() + 1) {
                    ASSERT_TRUE(near(pixelAt(image, middle), paper)) << "y " << y;
                } else if (thumb.top() + 3 < y && y < thumb.bottom() - 3) { // past its round ends
                    ASSERT_TRUE(near(pixelAt(image, middle), over(ink, paper))) << "y " << y;
                }
            }
        }
}

// Works on a bare scroll bar that is never shown, with numbers chosen so that the expected
// positions come out whole.
TEST_F(MainWindowFrameTest, TheScrollBarsThumbIsWhereItIsDrawnForDragsAndClicks) {
    ThemedScrollBar bar;
    bar.setRange(0, 1000);
    bar.setPageStep(500);
    // The content is the range plus one page, 1500, of which a page of 500 is a third. On a length
    // of 300 that gives 100, and 94 once 3 is left free at either end.
    bar.resize(bar.sizeHint().width(), 300);
    EXPECT_EQ(bar.width(), ThemedScrollBar::extent);
    // A third of the length for a third of the content, no arrow buttons at the ends.
    EXPECT_EQ(bar.thumbRect(), QRect(ThemedScrollBar::extent - 9, 3, 6, 94));
    // Sends a mouse event straight to the bar. buttons is the state after the event, hence
    // NoButton for a release.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    // Dragging the drawn thumb a quarter of the free length scrolls a quarter of the range.
    mouse(QEvent::MouseButtonPress, QPoint(6, 50), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(6, 100), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(6, 100), Qt::NoButton);
    // The drag covers 50 of the 200 that the thumb leaves free, a quarter, so 1000 / 4 = 250. The
    // thumb's top moves by the same 50, from 3 to 53.
    EXPECT_EQ(bar.value(), 250);
    EXPECT_EQ(bar.thumbRect().top(), 53);
    // A click below it turns a page.
    mouse(QEvent::MouseButtonPress, QPoint(6, 280), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(6, 280), Qt::NoButton);
    // The thumb now spans 53 to 146, so y 280 is below it and the click adds one page step: 250 +
    // 500 = 750.
    EXPECT_EQ(bar.value(), 750);
    bar.setRange(0, 0);
    EXPECT_TRUE(bar.thumbRect().isEmpty()) << "nothing to scroll, nothing drawn";
}

// Checks two sources of the status, the pin and the live state, and that the pin wins when both
// are there.
TEST_F(MainWindowFrameTest, MarksAndFooterFollowTheStatus) {
    // In the four pinned rows the live trust and account say the opposite of the pin, so a sidebar
    // that read the live state would fail them. The last two rows have no pin and depend on the
    // live state alone.
    const struct {
        std::optional<SettingsPermissionsState> pinned;
        bool trusted; // live
        AccountState account;
        bool enabled;
        bool accountMark, permissionsMark;
        const char* footer;
        bool pulsing;
    } cases[] = {
        {SettingsPermissionsState{true, SettingsAccountNeed::signIn}, false, AccountState::signedIn({}), true,
         true, false, "Setup needed", false},
        {SettingsPermissionsState{false, SettingsAccountNeed::signIn}, true, AccountState::signedIn({}), true,
         true, true, "Setup needed", false},
        {SettingsPermissionsState{true, std::nullopt}, false, AccountState::signedOut(), false, false, false,
         "Paused", false},
        {SettingsPermissionsState{true, std::nullopt}, false, AccountState::signedOut(), true, false, false,
         "On", true},
        {std::nullopt, false, AccountState::signedOut(), true, true, true, "Setup needed", false},
        {std::nullopt, true, AccountState::signedIn({}), true, false, false, "On", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.footer);
        // The live state has to be in place before view() makes the sidebar, since nothing is
        // changed after that.
        platform.trust().setTrusted(c.trusted);
        platform.trust().broadcast();
        // Drops the shared manager, so that what it read in the previous round does not carry
        // over.
        PermissionsManager::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, c.account));
        settings->setIsEnabled(c.enabled);
        MainWindowSidebar* sidebar = view(c.pinned)->sidebar();
        EXPECT_EQ(sidebar->needsAction(MainWindowSection::account), c.accountMark);
        EXPECT_EQ(sidebar->needsAction(MainWindowSection::permissions), c.permissionsMark);
        EXPECT_FALSE(sidebar->needsAction(MainWindowSection::home));
        auto* accountRow = sidebar->list()->item(MainWindowSection::account);
        // The list item has to carry the same mark as needsAction(): its role and its description
        // for screen readers are checked against the same expectation.
        EXPECT_EQ(accountRow->data(MainWindowSidebarList::needsActionRole).toBool(), c.accountMark);
        EXPECT_EQ(accountRow->data(Qt::AccessibleDescriptionRole).toString(),
                  c.accountMark ? "Action needed" : "");
        EXPECT_EQ(sidebar->statusTitle()->text(), c.footer);
        EXPECT_EQ(sidebar->statusDot()->isPulsing(), c.pulsing);
    }
}

// Changes the live state under an open window, where the table test above makes a new window for
// each state.
TEST_F(MainWindowFrameTest, TurningCorvelleOnAndGrantingAccessibilityChangeTheSidebarLive) {
    platform.trust().setTrusted(false);
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedIn({})));
    settings->setIsEnabled(false);
    MainWindowSidebar* sidebar = view(std::nullopt)->sidebar();
    EXPECT_TRUE(sidebar->needsAction(MainWindowSection::permissions));
    // The trust is changed first and the manager then told to read it again. settle() lets the
    // sidebar catch up before the checks.
    platform.trust().setTrusted(true);
    PermissionsManager::shared().refresh();
    settle();
    EXPECT_FALSE(sidebar->needsAction(MainWindowSection::permissions));
    // With the permission granted and the account signed in nothing is left to set up, so the
    // footer turns to the setting, which is still off.
    EXPECT_EQ(sidebar->statusTitle()->text(), "Paused");
    EXPECT_FALSE(sidebar->statusDot()->isPulsing());
    settings->setIsEnabled(true);
    settle();
    EXPECT_EQ(sidebar->statusTitle()->text(), "On");
    EXPECT_TRUE(sidebar->statusDot()->isPulsing());
}

// Starts on Home, the router's first selection, and presses Down once for each further page. A
// header that took the selection would put the walk one step behind.
TEST_F(MainWindowFrameTest, TheKeyboardWalksThePagesAndSkipsTheHeaders) {
    MainWindowView* v = view();
    MainWindowSidebarList* list = v->sidebar()->list();
    // The order of the rows in the sidebar. A section added or moved there has to be added or
    // moved here too.
    const std::vector<MainWindowSection> order{MainWindowSection::behavior,    MainWindowSection::apps,
                                               MainWindowSection::agents,      MainWindowSection::account,
                                               MainWindowSection::permissions, MainWindowSection::about};
    for (const auto section : order) {
        press(list, Qt::Key_Down);
        settle();
        EXPECT_EQ(router.selection(), section);
        EXPECT_EQ(v->windowTitle(), title(section));
        EXPECT_EQ(pageTitle(v), title(section)) << "the page shown is the selection's";
        // Exactly one row is selected, so the previous one was let go.
        EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(section)});
    }
    // From here on only the router is checked, which follows a key press at once; no settle() is
    // needed.
    press(list, Qt::Key_Down);
    EXPECT_EQ(router.selection(), MainWindowSection::about) << "the last page stays";
    press(list, Qt::Key_Home);
    EXPECT_EQ(router.selection(), MainWindowSection::home);
    press(list, Qt::Key_Down);
    press(list, Qt::Key_Up);
    EXPECT_EQ(router.selection(), MainWindowSection::home);
    press(list, Qt::Key_End);
    EXPECT_EQ(router.selection(), MainWindowSection::about);
}

// Changes the page from three sides, a link in a page, the router itself and the list, and expects
// router, list and page to agree after each.
TEST_F(MainWindowFrameTest, TheRouterDecidesThePageFromAnywhereAndPagesStartOver) {
    MainWindowView* v = view();
    // Kept to compare addresses later. Once the section changes this page is replaced, so the
    // current one has to be fetched from detail() again.
    QWidget* home = v->detail()->page();
    ASSERT_NE(qobject_cast<MainWindowHomeSection*>(home), nullptr);
    // A Home link: the sidebar follows.
    static_cast<MainWindowHomeSection*>(home)->exclusionsChip()->trigger();
    settle();
    EXPECT_EQ(router.selection(), MainWindowSection::apps);
    EXPECT_EQ(v->sidebar()->list()->currentItem(), v->sidebar()->list()->item(MainWindowSection::apps));
    EXPECT_EQ(pageTitle(v), "Apps");
    // Someone else (the tray panel's sign-in warning).
    router.setSelection(MainWindowSection::account);
    settle();
    EXPECT_EQ(v->windowTitle(), "Account");
    EXPECT_EQ(v->sidebar()->list()->currentItem(), v->sidebar()->list()->item(MainWindowSection::account));
    // A click on a row.
    v->sidebar()->list()->setCurrentItem(v->sidebar()->list()->item(MainWindowSection::home));
    settle();
    EXPECT_EQ(router.selection(), MainWindowSection::home);
    EXPECT_NE(v->detail()->page(), home) << "a page is made anew on every visit";
    // Nothing can leave the list without a selection.
    v->sidebar()->list()->clearSelection();
    EXPECT_EQ(v->sidebar()->list()->selectedItems().size(), 1);
    // The replay callback reaches the creator.
    static_cast<MainWindowHomeSection*>(v->detail()->page())->replayButton()->trigger();
    EXPECT_EQ(replays, 1);
}

// Where it is the only way out (no tray), "Quit Corvelle" sits under the status: a button for
// screen readers with its name and Ctrl+Q, a Tab stop, acting on Space and Return.
TEST_F(MainWindowFrameTest, QuitCorvelleSitsUnderTheStatusWhenGivenAndActsFromTheKeyboard) {
    MainWindowView* v = view();
    // control() looks a control up by the name a screen reader reads, so this also covers a row
    // that exists under another accessor.
    EXPECT_EQ(control(v, "Quit Corvelle"), nullptr) << "not without an action (a tray offers Quit)";
    int quits = 0;
    v->setQuitAction([&] { ++quits; });
    settle();
    MenuBarRow* quit = v->sidebar()->quitButton();
    ASSERT_NE(quit, nullptr);
    ASSERT_TRUE(quit->isVisibleTo(v));
    // Both rectangles are mapped into the view, as the row and the status label need not share a
    // parent.
    const QRect row(quit->mapTo(v, QPoint(0, 0)), quit->size());
    const QRect status(v->sidebar()->statusTitle()->mapTo(v, QPoint(0, 0)),
                       v->sidebar()->statusTitle()->size());
    EXPECT_GE(row.top(), status.bottom()) << "under the status";
    EXPECT_LE(row.bottom(), v->height());
    EXPECT_LE(row.right(), v->sidebar()->width());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(quit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Quit Corvelle");
    // value(0) gives an empty name if the row has no action, so a missing action fails the
    // comparison instead of stopping the run.
    EXPECT_EQ(quit->accessibleKeyBindings(quit->accessibleActionNames().value(0)), QStringList{"Ctrl+Q"});
    EXPECT_TRUE(quit->focusPolicy() & Qt::TabFocus);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        // Compared with the count before the key, so a row that acted on both press and release
        // would fail.
        const int before = quits;
        press(quit, key);
        EXPECT_EQ(quits, before + 1) << key;
    }
    // An empty action takes the row away again; quit must not be used after this.
    v->setQuitAction({});
    EXPECT_EQ(v->sidebar()->quitButton(), nullptr);
}

TEST_F(MainWindowFrameTest, TheSidebarKeepsItsBoundsAndTheWindowItsMinimum) {
    MainWindowView* v = view();
    EXPECT_EQ(v->minimumSize(), QSize(860, 600));
    // Both pairs add up to the window's 900 and ask for a sidebar outside its bounds: 120 is
    // raised to 200, and 400 is cut to 260.
    v->splitter()->setSizes({120, 780});
    EXPECT_EQ(v->sidebar()->width(), 200);
    v->splitter()->setSizes({400, 500});
    EXPECT_EQ(v->sidebar()->width(), 260);
}

// Uses the window the application itself opens, so the fixture's router and view() play no part
// here.
TEST_F(MainWindowFrameTest, TheApplicationsMainWindowHostsTheViewAndReplaysOnboardingFromIt) {
    WindowCoordinator windows;
    windows.showMainWindow();
    QWidget* w = windows.mainWindow();
    ASSERT_TRUE(w);
    auto* v = w->findChild<MainWindowView*>();
    ASSERT_NE(v, nullptr);
    // The desktop and screen readers know the window by the application's name and its page.
    EXPECT_EQ(w->windowTitle(), "Corvelle \u2013 " + title(MainWindowRouter::shared().selection()));
    EXPECT_EQ(v->sidebar()->quitButton(), nullptr) << "the tray offers Quit";
    // The coordinator's window listens to the shared router; a change to the fixture's router
    // would not reach it.
    MainWindowRouter::shared().setSelection(MainWindowSection::about);
    settle();
    EXPECT_EQ(w->windowTitle(), "Corvelle \u2013 About");
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window) << "a frame, not a filler";
    EXPECT_EQ(frame->text(QAccessible::Name), "Corvelle \u2013 About");
    auto* replay = control<PaintedButton>(v->detail()->page(), "Replay Onboarding");
    ASSERT_NE(replay, nullptr);
    replay->trigger();
    ASSERT_TRUE(windows.onboardingWindow());
    EXPECT_TRUE(windows.onboardingWindow()->isVisible());
    EXPECT_TRUE(w->isVisible()) << "the main window stays open";
}

// Gives the account a scripted service and follows one sign-in from the button to the request the
// service receives.
TEST_F(MainWindowFrameTest, TheAccountSectionOffersTheSignInWhileSignedOut) {
    auto service = std::make_shared<testing::ScriptedAccountService>();
    account.start(service);
    settle();
    ASSERT_EQ(account.state().kind(), AccountState::Kind::signedOut);
    MainWindowView* v = view();
    router.setSelection(MainWindowSection::account);
    settle();
    // The pin from view() says that no account is needed, yet the sign-in is offered: this page
    // goes by the account's own state.
    EXPECT_EQ(pageTitle(v), "Account");
    auto* web = control<PaintedButton>(v->detail()->page(), "Email or Google");
    ASSERT_NE(web, nullptr);
    web->trigger();
    settle();
    // One request and no more, by the method that belongs to the button pressed.
    EXPECT_EQ(service->signInMethods, std::deque{SignInMethod::web});
    // The request is still open at this point. It is failed and settled so that none is left
    // waiting when the test ends.
    service->failUnanswered();
    settle();
}

} // namespace
} // namespace corvelle
