/*
 * Checks the tray panel from the outside: a test prepares the shared stores and permission inputs,
 * make() builds a real MenuBarPanel around a MenuBarContentView, and the results are read back as
 * label texts, accessible names, rendered pixels or recorded events. The view's callbacks append
 * to one event list, so a test can compare which actions ran and also their order. Stores that
 * decide the first appearance must be filled before make(); later changes need settle() before
 * they are read. Delayed actions wait on the scripted platform clock, which moves only when a test
 * advances it.
 */
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsAnimatedNumber.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleAppUI/Tray/MenuBarContentView.h"
#include "CorvelleAppUI/Tray/MenuBarPanel.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "KitTestSupport.h"
#include "Support/ScriptedAppUpdater.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// The panel as the tray shows it, over the scripted platform and fresh shared stores: the
// permission inputs come from the environment's override, the rest from the stores.
class MenuBarContentTest : public testing::KitTest {
protected:
    // The stats store is installed after the reset, so the reset does not act on it. It reads from
    // the scripted platform's defaults, which is why the base SetUp() comes first.
    void SetUp() override {
        KitTest::SetUp();
        testing::resetViewStores();
        UsageStats::setSharedForTesting(std::make_unique<UsageStats>(platform.defaults(), Calendar{}));
    }
    // Undoes SetUp() in reverse. The panel goes first, while the stores it shows and the platform
    // clock its scope points to still exist.
    void TearDown() override {
        panel.reset();
        testing::resetViewStores();
        KitTest::TearDown();
    }

    // Builds the panel; `inputs` overrides the live permission and account state.
    MenuBarContentView& make(std::optional<SettingsPermissionsState> inputs = SettingsPermissionsState{true,
                                                                                                       {}},
                             Appearance appearance = Appearance::light) {
        // Assignment builds the new panel before it destroys the old one, so tests that call
        // make() more than once reset `panel` in between. After such a reset `content` is not to
        // be used until make() sets it again.
        panel = std::make_unique<MenuBarPanel>();
        // The environment is filled before the content exists, so the view starts out with this
        // appearance, clock and permission state instead of having to change over to them.
        EnvironmentScope& scope = EnvironmentScope::on(panel.get());
        scope.setAppearance(appearance);
        scope.setClock(&platform.clock());
        scope.setSnapshot(true);
        if (inputs)
            scope.set(settingsPermissionsOverride, inputs);
        // The callbacks only record their names. "dismiss" therefore leaves the panel standing,
        // and a test can go on using the same view after an action that would close it for a user.
        content = new MenuBarContentView([this] { events.push_back("open main window"); });
        content->setDismiss([this] { events.push_back("dismiss"); });
        content->setTerminate([this] { events.push_back("terminate"); });
        panel->setContent(content);
        panel->open({std::nullopt, QPoint(700, 10)});
        settle();
        return *content;
    }
    // Delivers the events already posted, then lets the event loop handle what those led to. It
    // does not move the platform clock, so an action waiting on a delay stays pending.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // `canCheck` is set before connecting, so the first thing AppUpdates can read is the case's
    // value. The test keeps its own share of the updater to count the checks afterwards.
    void connectUpdater(bool canCheck) {
        updater = std::make_shared<testing::ScriptedAppUpdater>();
        updater->canCheck = canCheck;
        AppUpdates::shared().connect(updater);
    }
    // Puts the whole word count on the first acceptance and zero on the rest, so both totals come
    // out exact: 3 accepted with 2 words saved is recorded as 2, 0, 0. With `accepted` at 0
    // nothing is recorded, whatever `wordsSaved` says. The current time places the records in the
    // running week.
    void recordWeek(qint64 accepted, qint64 wordsSaved) {
        for (qint64 k = 0; k < accepted; ++k)
            UsageStats::shared().recordAccepted(k == 0 ? wordsSaved : 0, WritingKind::message,
                                                QDateTime::currentDateTime());
    }

    // Returns the first match in child order, or null. Some widgets have the name set on them and
    // others only report it through their accessibility interface, so both are compared. Hidden
    // widgets match too; callers that care about visibility must check it themselves.
    template <typename T = QWidget> T* find(const QString& accessibleName) const {
        for (T* widget : content->findChildren<T*>())
            if (widget->accessibleName() == accessibleName || accessibleText(widget) == accessibleName)
                return widget;
        return nullptr;
    }
    static QString accessibleText(QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }
    // The texts the panel shows, top to bottom (visible labels only).
    QStringList texts() const {
        // Visibility is asked relative to the panel, which leaves out labels hidden inside it
        // without depending on the panel's own state on screen. The list keeps the order of
        // findChildren, and the test of the warnings' order relies on that.
        QStringList shown;
        for (QLabel* label : content->findChildren<QLabel*>())
            if (label->isVisibleTo(panel.get()))
                shown << label->text();
        return shown;
    }
    QImage render(const std::string& name, double scale) {
        const QImage image = WidgetSnapshot::render(panel.get(), scale);
        testing::keep(image, "menubar-" + name);
        return image;
    }
    // Sends press and release straight to `target`, without the window system. Qt passes a key
    // that the target ignores on to its parents, so a shortcut handled higher up still works from
    // a focused control.
    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(target, &up);
        settle();
    }

    std::unique_ptr<MenuBarPanel> panel;
    MenuBarContentView* content = nullptr;
    std::shared_ptr<testing::ScriptedAppUpdater> updater;
    std::vector<std::string> events;
};

// One row of the state table: `inputs` and `enabled` go in, the remaining fields are what the
// panel must show. `name` becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct PanelState {
    const char* name;
    SettingsPermissionsState inputs;
    bool enabled;
    // What shows.
    const char* statusTitle;
    bool accessibilityWarning;
    bool accountWarning;
    bool polishReady;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// PanelState. Without it a failing case would be printed as raw bytes.
inline void PrintTo(const PanelState& state, std::ostream* out) {
    *out << state.name;
}

// Adds only the parameter interface, because the fixture already derives from the googletest base;
// TestWithParam would bring in that base a second time.
class MenuBarPanelStates : public MenuBarContentTest, public ::testing::WithParamInterface<PanelState> {};

TEST_P(MenuBarPanelStates, RendersLightAndDarkWithItsWarningsAndPolishButton) {
    const PanelState& c = GetParam();
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        AppSettings::shared().setIsEnabled(c.enabled);
        make(c.inputs, appearance);

        // This compares with the result of SettingsAppStatus::of() alone; the literal title
        // checked next also pins the wording that the user reads.
        EXPECT_EQ(content->status(), SettingsAppStatus::of(c.inputs, c.enabled));
        const QStringList shown = texts();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.statusTitle))) << shown.join(" | ").toStdString();
        const auto accessibility = shown.indexOf("Accessibility is off");
        // "Not signed in" can be both the headline and the title of the account warning, so the
        // search starts behind the headline. For "signedOut" the headline matches first and only a
        // second occurrence counts as the warning. If the headline is missing, indexOf gives -1
        // and the search starts at 0.
        const auto account =
            shown.indexOf("Not signed in", shown.indexOf(QString::fromUtf8(c.statusTitle)) + 1);
        EXPECT_EQ(accessibility >= 0, c.accessibilityWarning);
        EXPECT_EQ(account >= 0, c.accountWarning);
        if (c.accessibilityWarning && c.accountWarning) {
            EXPECT_LT(accessibility, account); // accessibility first
        }
        auto* polish = find<PaintedButton>("Polish now");
        ASSERT_TRUE(polish);
        EXPECT_EQ(polish->isEnabled(), c.polishReady);

        // The sampled points stay in panel coordinates at both scales, while the image grows from
        // 300 to 600 pixels in width.
        for (const double scale : {1.0, 2.0}) {
            const QImage image = render(std::string("panel-") + c.name + (dark ? "-dark" : "-light") +
                                            (scale > 1 ? "@2x" : ""),
                                        scale);
            ASSERT_EQ(image.size(), panel->size() * scale);
            EXPECT_EQ(image.width(), int(300 * scale));
            // The paper of the appearance inside the edge, at the top left.
            EXPECT_TRUE(
                testing::near(testing::pixelAt(image, QPointF(6, 4)), Theme::paper().resolved(appearance)));
            // The polish button: the accent when ready, a greyed fill dimmed on the paper when not.
            const QPointF fill = polish->mapTo(panel.get(), QPointF(12, polish->height() / 2.0));
            const QColor accent = Theme::accent().resolved(appearance);
            // Tests both directions: a ready button must match the accent within the tolerance of
            // 6, and one that is not ready must differ from it by more.
            EXPECT_EQ(testing::near(testing::pixelAt(image, fill), accent, 6), c.polishReady);
            if (c.accessibilityWarning) {
                // The warning tile's fill at its left edge, beside its symbol.
                QWidget* card = find("Accessibility is off");
                ASSERT_TRUE(card);
                const QPointF tile = card->mapTo(panel.get(), QPointF(10 + 2.5, card->height() / 2.0));
                EXPECT_TRUE(
                    testing::near(testing::pixelAt(image, tile), Theme::warning().resolved(appearance), 12));
            }
        }
        panel.reset();
    }
}

// With both needs open, "nothingGranted" has the headline name Accessibility only, yet both
// warnings show. "paused" has nothing missing and no warning, but the polish button is off all the
// same.
INSTANTIATE_TEST_SUITE_P(
    States, MenuBarPanelStates,
    ::testing::Values(
        PanelState{"allWell", {true, std::nullopt}, true, "On in every app", false, false, true},
        PanelState{"nothingGranted",
                   {false, SettingsAccountNeed::signIn},
                   true,
                   "Needs Accessibility",
                   true,
                   true,
                   false},
        PanelState{
            "signedOut", {true, SettingsAccountNeed::signIn}, true, "Not signed in", false, true, false},
        PanelState{"paused", {true, std::nullopt}, false, "Paused", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuBarContentTest, TheWeekLineSaysWordOnlyForOneAndShowsEveryFigureWhole) {
    struct Case {
        qint64 accepted;
        qint64 wordsSaved;
        const char* label;
    };
    // The last case, the figures of the documentation pictures, is wider than the panel at the
    // roomy spacing.
    for (const Case& c : {Case{0, 0, "words saved"}, Case{3, 1, "word saved"}, Case{3, 2, "words saved"},
                          Case{128, 2611, "words saved"}}) {
        SCOPED_TRACE(c.wordsSaved);
        // The new store shares platform.defaults() with the one from the previous case, so reset()
        // makes this case count from zero. Both happen before make(), so the panel opens with the
        // final figures.
        UsageStats::setSharedForTesting(std::make_unique<UsageStats>(platform.defaults(), Calendar{}));
        UsageStats::shared().reset();
        recordWeek(c.accepted, c.wordsSaved);
        make();
        const QStringList shown = texts();
        EXPECT_TRUE(shown.contains(c.label)) << shown.join(" | ").toStdString();
        std::vector<QWidget*> line{find("This week"), find("polished"), find(c.label)};
        for (QWidget* number : content->findChildren<SettingsAnimatedNumber*>())
            line.push_back(number);
        // An item at least as wide as its size hint is not squeezed, and a right edge within the
        // content is not cut off. Both are needed: a row could keep its items whole by running
        // past the panel's edge.
        for (QWidget* item : line) {
            ASSERT_NE(item, nullptr);
            EXPECT_GE(item->width(), item->sizeHint().width()) << accessibleText(item).toStdString();
            EXPECT_LE(item->mapTo(content, QPoint(item->width(), 0)).x(), content->QWidget::width());
        }
        render("panel-week-" + std::to_string(c.wordsSaved) + "-light", 1);
        panel.reset();
    }
}

TEST_F(MenuBarContentTest, TheUpdateRowFollowsTheUpdater) {
    struct Case {
        const char* name;
        bool connected;
        bool canCheck;
        std::optional<QString> waiting;
        const char* row; // none: no row
        bool enabled;
    };
    // A waiting version wins over `canCheck`: the last case cannot check, yet its row is enabled
    // and names the version. Without an updater there is no row, so the other values of that case
    // are not looked at.
    const Case cases[] = {
        {"noUpdater", false, true, std::nullopt, nullptr, false},
        {"canCheck", true, true, std::nullopt, "Check for Updates…", true},
        {"cannotCheck", true, false, std::nullopt, "Check for Updates…", false},
        {"waiting", true, false, QStringLiteral("2.1"), "Update to Corvelle 2.1…", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the updater and the waiting version of the previous case, which would otherwise
        // show up in this one.
        AppUpdates::setSharedForTesting(nullptr);
        if (c.connected)
            connectUpdater(c.canCheck);
        if (c.waiting)
            AppUpdates::shared().setWaitingVersion(c.waiting);
        make();
        std::vector<QString> rows;
        // The rows are recognised as the visible buttons that stretch across the panel, less the
        // polish button, which does so too. Comparing the whole list also catches a row that
        // should be absent or stands in the wrong place.
        for (auto* button : content->findChildren<PaintedButton*>())
            if (button->isVisibleTo(panel.get()) && button->style().stretchesHorizontally() &&
                accessibleText(button) != "Polish now")
                rows.push_back(accessibleText(button));
        std::vector<QString> expected{QStringLiteral("Open Corvelle…")};
        if (c.row)
            expected.push_back(QString::fromUtf8(c.row));
        expected.push_back(QStringLiteral("Quit Corvelle"));
        EXPECT_EQ(rows, expected);
        if (c.row) {
            auto* row = find<PaintedButton>(QString::fromUtf8(c.row));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->isEnabled(), c.enabled);
            // Checking closes the panel first, also with a version waiting.
            if (c.enabled) {
                // connectUpdater() made a new updater for this case, so its count starts at zero
                // and one trigger must give exactly 1.
                events.clear();
                row->trigger();
                EXPECT_EQ(events, std::vector<std::string>{"dismiss"});
                EXPECT_EQ(updater->checks, 1);
            }
        }
        render(std::string("panel-updates-") + c.name + "-light", 1);
        panel.reset();
    }
}

TEST_F(MenuBarContentTest, TheSwitchPausesAndItsTooltipSaysWhatItWillDo) {
    make();
    auto* toggle = content->findChild<ToggleSwitch*>();
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggle->toolTip(), "Pause Corvelle");
    // Named for what it switches; its state says whether that is on.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Name), "Writing assistant");
    EXPECT_TRUE(face->state().checked);

    toggle->trigger();
    // The store announces a change before it holds the new value, so the view refreshes in a later
    // turn; reading it without this could still give the old state.
    settle();
    EXPECT_FALSE(AppSettings::shared().isEnabled());
    EXPECT_EQ(content->status(), SettingsAppStatus::paused());
    EXPECT_EQ(toggle->toolTip(), "Turn Corvelle on");
    EXPECT_EQ(face->text(QAccessible::Name), "Writing assistant");
    EXPECT_FALSE(face->state().checked);
    EXPECT_TRUE(texts().contains("Paused"));
    EXPECT_FALSE(find<PaintedButton>("Polish now")->isEnabled());

    // A change made elsewhere shows too.
    AppSettings::shared().setIsEnabled(true);
    settle();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(texts().contains("On in every app"));
}

TEST_F(MenuBarContentTest, FixesCloseThePanelAndSignInOpensTheAccountPage) {
    make(SettingsPermissionsState{false, SettingsAccountNeed::signIn});
    // Starts on another section, so that finding the account page selected afterwards proves that
    // Sign In switched to it.
    MainWindowRouter::shared().setSelection(MainWindowSection::about);
    auto* signIn = find<PaintedButton>("Sign In");
    ASSERT_TRUE(signIn);
    signIn->trigger();
    EXPECT_EQ(MainWindowRouter::shared().selection(), MainWindowSection::account);
    EXPECT_EQ(events, (std::vector<std::string>{"dismiss", "open main window"}));

    events.clear();
    // Brings the platform's trust in line with the `false` in the pinned inputs, before Fix is
    // triggered. The expected events then hold only "dismiss", as this fix does not open the main
    // window.
    platform.trust().setTrusted(false);
    auto* fix = find<PaintedButton>("Fix");
    ASSERT_TRUE(fix);
    fix->trigger();
    EXPECT_EQ(events, std::vector<std::string>{"dismiss"});
}

TEST_F(MenuBarContentTest, PolishNowClosesThePanelAndAsksForAReviewAFifthOfASecondLater) {
    int requests = 0;
    SuggestionStore::shared().setRequestNowHandler([&] { ++requests; });
    make();
    find<PaintedButton>("Polish now")->trigger();
    EXPECT_EQ(events, std::vector<std::string>{"dismiss"});
    // The two steps pin the delay from both sides: a request within 199 ms would come too early,
    // and one still missing after 200 ms would be late.
    platform.clock().advance(199ms);
    EXPECT_EQ(requests, 0);
    platform.clock().advance(1ms);
    EXPECT_EQ(requests, 1);

    // Without a handler the panel only closes.
    SuggestionStore::shared().setRequestNowHandler(nullptr);
    events.clear();
    find<PaintedButton>("Polish now")->trigger();
    // Five times the delay, so a request that was still going to be made would have shown in the
    // count by now.
    platform.clock().advance(1s);
    EXPECT_EQ(events, std::vector<std::string>{"dismiss"});
    EXPECT_EQ(requests, 1);
}

TEST_F(MenuBarContentTest, OpenAndQuitRowsAndCtrlQ) {
    make();
    find<PaintedButton>("Open Corvelle…")->trigger();
    EXPECT_EQ(events, (std::vector<std::string>{"dismiss", "open main window"}));

    // Quitting does not close the panel first.
    events.clear();
    find<PaintedButton>("Quit Corvelle")->trigger();
    EXPECT_EQ(events, std::vector<std::string>{"terminate"});
    events.clear();
    // The key goes to the panel itself, so the shortcut is tested without any row having the
    // focus.
    press(panel.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(events, std::vector<std::string>{"terminate"});
}

TEST_F(MenuBarContentTest, TabReachesEveryControlInOrderAndSpaceActs) {
    int requests = 0;
    SuggestionStore::shared().setRequestNowHandler([&] { ++requests; });
    make(SettingsPermissionsState{true, SettingsAccountNeed::signIn});
    // Signed out the polish button is off; the order with a warning present:
    std::vector<QString> order;
    // Tab goes to the focused widget, or to the panel while nothing has the focus. A step that
    // leaves the focus nowhere adds an empty name, which fails the comparison below instead of
    // crashing here.
    for (int k = 0; k < 5; ++k) {
        press(QApplication::focusWidget() ? QApplication::focusWidget() : panel.get(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget() ? accessibleText(QApplication::focusWidget())
                                                    : QString());
    }
    EXPECT_EQ(order, (std::vector<QString>{"Writing assistant", "Sign In", "Open Corvelle…", "Quit Corvelle",
                                           "Corvelle"}));
    // Destroying the panel takes its focused widget along, so the Tab count for the next panel
    // starts afresh.
    panel.reset();

    make();
    // With no warning to stop at, the second Tab lands on the polish button, right after the
    // switch. The assertion below ends the test if it does not, before Space can act on some other
    // control.
    for (int k = 0; k < 2; ++k)
        press(QApplication::focusWidget() ? QApplication::focusWidget() : panel.get(), Qt::Key_Tab);
    ASSERT_EQ(accessibleText(QApplication::focusWidget()), "Polish now");
    press(QApplication::focusWidget(), Qt::Key_Space);
    // Space only starts the delay, so the request is counted once the full 200 ms have passed.
    platform.clock().advance(200ms);
    EXPECT_EQ(requests, 1);
}

TEST_F(MenuBarContentTest, AssistiveTechnologiesSeeTheControlsWithRolesAndNames) {
    make(SettingsPermissionsState{false, SettingsAccountNeed::signIn});
    struct Seen {
        QAccessible::Role role;
        QString name;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // A std::function, because the lambda has to call itself by name. It walks depth first in
    // child order, so `seen` records the order as well as the controls. An invisible element ends
    // its branch, children included; elements of other roles are not listed, but their children
    // are still visited.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
        if (!face || face->state().invisible)
            return;
        const QAccessible::Role role = face->role();
        if (role == QAccessible::Button || role == QAccessible::CheckBox)
            seen.push_back({role, face->text(QAccessible::Name)});
        for (int k = 0; k < face->childCount(); ++k)
            walk(face->child(k));
    };
    walk(QAccessible::queryAccessibleInterface(panel.get()));
    // "Polish now" is listed although it is disabled in this state, since the walk does not look
    // at that. The Tab order skips it, but assistive technologies must still be able to find it.
    const std::vector<Seen> expected{
        {QAccessible::CheckBox, "Writing assistant"},
        {QAccessible::Button, "Fix"},
        {QAccessible::Button, "Sign In"},
        {QAccessible::Button, "Polish now"},
        {QAccessible::Button, "Open Corvelle…"},
        {QAccessible::Button, "Quit Corvelle"},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace corvelle
