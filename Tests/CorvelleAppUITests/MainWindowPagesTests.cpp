/*
 * Tests the window's pages one by one, outside the window: each is built directly, put in a test
 * window and worked through its switches and buttons. settled() shows a page at a set width under
 * a pinned permission status, while window() followed by show() leaves it on the live trust, which
 * the polling tests need. The pages share the base fixture's settings and statistics, so a change
 * made through a page can be read there, and a change made there has to show on the page. Scripted
 * login items, updaters and trust stand for the desktop and count what is asked of them.
 */
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowAboutSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowBehaviorSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowDetail.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "MainWindowTestSupport.h"
#include "Support/ScriptedAppUpdater.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <stdexcept>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// A login item the test sets: its state, and whether changing it fails.
class FakeLoginItem final : public LaunchAtLoginControl {
public:
    // Read again at each call, so a test can change these fields while a page is showing; the page
    // holds the same object.
    bool available = true;
    bool enabled = false;
    bool approval = false;
    // When set, the next change throws with this text; it stays set until the test resets it.
    std::optional<std::string> failure;
    int settingsOpened = 0;

    bool isAvailable() override { return available; }
    bool isEnabled() override { return enabled; }
    bool requiresApproval() override { return approval; }
    void set(bool on) override {
        // Throws before enabled is touched, so a refused change leaves the old state for the page
        // to read back.
        if (failure)
            throw std::runtime_error(*failure);
        enabled = on;
    }
    void openSystemSettings() override { ++settingsOpened; }
};

// Holds one login item per test, shared with the permissions pages the test makes.
class MainWindowPagesTest : public testing::MainWindowTest {
protected:
    // The five pages of this window, each as the detail column makes it.
    QWidget* make(MainWindowSection section) {
        switch (section) {
        case MainWindowSection::home:
            return new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *settings, *stats);
        case MainWindowSection::behavior:
            return new MainWindowBehaviorSection(*settings);
        case MainWindowSection::apps:
            return new MainWindowAppsSection(*settings);
        case MainWindowSection::permissions:
            return new MainWindowPermissionsSection(loginItem);
        // About is also what a section without a case of its own gets, so a new page needs a case
        // here before it joins the rendering test.
        default:
            return new MainWindowAboutSection([] {}, *stats, AppUpdates::shared());
        }
    }

    // A shared pointer, as the pages take part in its ownership and may outlive a step of the
    // test.
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
};

// Renders each page outside the window's scroll area, so a card that is cut or a height that is
// wrong cannot hide behind scrolling.
TEST_F(MainWindowPagesTest, EachPageRendersLightAndDarkAtItsNaturalHeight) {
    // One suggestion shown and one accepted give Home and About real figures to lay out instead of
    // zeros.
    stats->recordShown();
    stats->recordAccepted(12, WritingKind::message, QDateTime::currentDateTime());
    for (const auto section : {MainWindowSection::home, MainWindowSection::behavior, MainWindowSection::apps,
                               MainWindowSection::permissions, MainWindowSection::about})
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const std::string name =
                std::string(rawValue(section)) + (appearance == Appearance::dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            // The cast is unchecked: it relies on make() returning a SettingsPage for each of the
            // sections listed above.
            auto* page = static_cast<SettingsPage*>(make(section));
            QWidget* window = settled(page, appearance);
            ASSERT_FALSE(page->scrolls());
            // Natural height: exactly what the page's layout asks for at that width, no scroll view.
            EXPECT_EQ(window->width(), 644);
            EXPECT_EQ(window->height(), page->heightForWidth(644));
            // Guards against a page that collapsed: an empty one would still match its own
            // heightForWidth().
            EXPECT_GT(window->height(), 300);
            const QImage image = WidgetSnapshot::render(window, 2);
            keep(image, "page-" + name);
            EXPECT_TRUE(testing::showsWhole(page, window, image));
            EXPECT_EQ(image.size(), QSize(644, window->height()) * 2);
            const QColor paper = Theme::paper().resolved(appearance);
            // Two points in the left margin, one near the top and one near the bottom, show that
            // the paper fills the whole height.
            EXPECT_TRUE(near(pixelAt(image, QPointF(6, 6)), paper));
            EXPECT_TRUE(near(pixelAt(image, QPointF(6, window->height() - 6)), paper));
            // The first card, in the card colour a little inside its top edge.
            auto* card = page->findChild<SettingsCard*>();
            ASSERT_NE(card, nullptr);
            // 10 in from the right end of the card keeps the sample clear of its text and of the
            // border on that side.
            const QPoint at = card->mapTo(window, QPoint(card->width() - 10, 3));
            EXPECT_TRUE(near(pixelAt(image, at), Theme::card().resolved(appearance), 6));
        }
}

// Flips the two switches in turn and reads both settings after each, so that a switch wired to the
// wrong setting, or to both, is caught.
TEST_F(MainWindowPagesTest, BehaviorSwitchesFollowAndWriteTheirOwnSettingOnly) {
    auto* page = new MainWindowBehaviorSection(*settings);
    settled(page);
    EXPECT_TRUE(MainWindowBehaviorSection::suggestDetail().contains(
        "When off, only Ctrl+Alt+P asks for a suggestion."));
    EXPECT_EQ(page->suggestSwitch()->accessibleText(), "Suggest automatically");
    EXPECT_EQ(page->openCardSwitch()->accessibleText(), "Open the card automatically");
    // The two settings start out opposite, which makes a mix-up of the switches visible at once.
    EXPECT_TRUE(page->suggestSwitch()->isOn());
    EXPECT_FALSE(page->openCardSwitch()->isOn());

    // trigger() flips the switch and writes the setting before it returns, so no settle() is
    // needed here.
    page->suggestSwitch()->trigger();
    EXPECT_FALSE(settings->autoSuggest());
    EXPECT_FALSE(settings->autoOpenCard());
    page->openCardSwitch()->trigger();
    EXPECT_TRUE(settings->autoOpenCard());
    EXPECT_FALSE(settings->autoSuggest());
    // A change made elsewhere (onboarding) shows at once.
    settings->setAutoSuggest(true);
    // Checked without settle(): the switch has to follow the setting directly.
    EXPECT_TRUE(page->suggestSwitch()->isOn());
}

// Follows the statistics from zero through a few records and back to zero, with the reset once
// dismissed and once confirmed.
TEST_F(MainWindowPagesTest, AboutSummarisesTheStatisticsAndResetsThemAfterAConfirmation) {
    // The singular is for exactly 1, so 0 takes the plural, and thousands are grouped: 15330 reads
    // 15,330.
    const struct {
        long long accepted, words;
        const char* text;
    } summaries[] = {{1, 1, "1 message polished, 1 word saved."},
                     {0, 0, "0 messages polished, 0 words saved."},
                     {1204, 15330, "1,204 messages polished, 15,330 words saved."}};
    for (const auto& c : summaries)
        EXPECT_EQ(MainWindowAboutSection::statsSummary(c.accepted, c.words), c.text);

    auto* page = new MainWindowAboutSection([] {}, *stats, AppUpdates::shared());
    settled(page);
    EXPECT_EQ(page->versionLabel()->text(), "Version dev");
    EXPECT_FALSE(page->updatesGroup()->isVisibleTo(page)) << "no updater, no updates group";
    // With all counters at zero there is nothing to reset, so the button is off.
    EXPECT_FALSE(page->resetButton()->isEnabled());
    // A suggestion shown but not accepted leaves the summary at zero, yet the reset has to be
    // offered for it.
    stats->recordShown();
    settle();
    EXPECT_TRUE(page->resetButton()->isEnabled()) << "suggestions shown count too";
    stats->recordAccepted(5, WritingKind::message, QDateTime::currentDateTime());
    settle();
    EXPECT_EQ(page->statisticsRow()->detailLabel()->text(), "1 message polished, 5 words saved.");

    // Dismissed: nothing changes.
    page->resetButton()->trigger();
    // trigger() returns while the box is open, so the test can read it and press its buttons. A
    // box that blocked would stop the test here.
    ASSERT_NE(page->resetConfirmation(), nullptr);
    EXPECT_EQ(page->resetConfirmation()->informativeText(),
              "Messages polished, words saved and acceptance rate go back to zero. Your settings stay as "
              "they are.");
    page->resetConfirmation()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_EQ(stats->suggestionsAccepted(), 1);
    // Confirmed: back to zero, and the button goes off.
    page->resetButton()->trigger();
    QMessageBox* box = page->resetConfirmation();
    ASSERT_NE(box, nullptr);
    // The box is asked for its buttons by text, since this one has a label of its own, while
    // Cancel is found by its standard role.
    QAbstractButton* reset = nullptr;
    for (auto* button : box->buttons())
        if (button->text() == "Reset Statistics")
            reset = button;
    ASSERT_NE(reset, nullptr);
    reset->click();
    settle();
    // The counters only count up from zero, so a sum of 0 means that each of them was cleared.
    EXPECT_EQ(stats->suggestionsShown() + stats->suggestionsAccepted() + stats->wordsSaved(), 0);
    EXPECT_EQ(page->statisticsRow()->detailLabel()->text(), "0 messages polished, 0 words saved.");
    EXPECT_FALSE(page->resetButton()->isEnabled());
}

// The updater is connected after the page was built, so the group has to appear on a page already
// showing.
TEST_F(MainWindowPagesTest, AboutOffersUpdatesWhileAnUpdaterIsConnected) {
    int replays = 0;
    auto* page = new MainWindowAboutSection([&] { ++replays; }, *stats, AppUpdates::shared());
    settled(page);
    auto updater = std::make_shared<testing::ScriptedAppUpdater>();
    // The two flags differ, so the switch and the button cannot both be right by reading the same
    // one.
    updater->installs = true;
    updater->canCheck = false;
    AppUpdates::shared().connect(updater);
    settle();
    EXPECT_TRUE(page->updatesGroup()->isVisibleTo(page));
    EXPECT_TRUE(page->installSwitch()->isOn());
    EXPECT_FALSE(page->checkButton()->isEnabled());
    // The button has to come on by the updater's report alone; the page is not made again.
    updater->reportCanCheck(true);
    settle();
    page->checkButton()->trigger();
    EXPECT_EQ(updater->checks, 1);
    page->installSwitch()->trigger();
    // The switch was on, so one press writes a single false. A second entry would mean that the
    // page wrote back a value it had only been told.
    EXPECT_EQ(updater->writes, std::vector<bool>{false});
    page->replayButton()->trigger();
    EXPECT_EQ(replays, 1);
}

// Uses window() and show() instead of settled(), so no status is pinned and the page reads the
// live trust.
TEST_F(MainWindowPagesTest, PermissionsShowTheStepsOrTheNoteAndFollowTheTrustWhileShown) {
    platform.trust().setTrusted(false);
    platform.trust().setRequestGrants(false); // the user has yet to answer
    auto* page = new MainWindowPermissionsSection(loginItem);
    QWidget* w = window(page);
    w->resize(700, 800);
    w->show();
    // Polling begins with showing the page, before anything is asked for.
    EXPECT_TRUE(page->isPolling());
    EXPECT_FALSE(page->isGranted());
    EXPECT_EQ(page->accessibilityPill()->accessibleText(), "Not allowed");
    EXPECT_TRUE(page->requestButton()->isVisibleTo(page));
    EXPECT_FALSE(page->settingsButton()->isVisibleTo(page));
    page->requestButton()->trigger();
    // The request went out, but the trust is still missing, as the scripted desktop grants nothing
    // by itself.
    EXPECT_EQ(platform.trust().requests(), 1);

    // Granted in the desktop's settings: within a second the page follows.
    platform.trust().setTrusted(true);
    // Nobody tells the page of the grant. It can only learn of it by polling, and one second has
    // to be enough.
    advance(1.0);
    settle();
    EXPECT_TRUE(page->isGranted());
    EXPECT_EQ(page->accessibilityPill()->accessibleText(), "Allowed");
    EXPECT_FALSE(page->requestButton()->isVisibleTo(page));
    EXPECT_TRUE(page->settingsButton()->isVisibleTo(page));
    w->hide();
    EXPECT_FALSE(page->isPolling()) << "leaving the page stops its polling";
}

// The settings button has two outcomes: it opens the desktop's settings where they are known, and
// otherwise shows a note in the page.
TEST_F(MainWindowPagesTest, WhereNoSettingsAreKnownTheSettingsButtonSaysWhatTheSwitchIs) {
    platform.trust().setTrusted(true);
    for (const bool hasSettings : {true, false}) {
        SCOPED_TRACE(hasSettings ? "known settings" : "no settings known");
        platform.trust().setHasSettings(hasSettings);
        // Each round makes a new page, so the note shown in one cannot be left over in the next.
        auto* page = new MainWindowPermissionsSection(loginItem);
        QWidget* w = window(page);
        w->resize(700, 800);
        w->show();
        settle();
        ASSERT_TRUE(page->isGranted());
        // The note has to wait for the press, also where no settings are known.
        EXPECT_FALSE(page->showsSwitchNote());
        page->settingsButton()->trigger();
        EXPECT_EQ(page->showsSwitchNote(), !hasSettings);
        // Accessibility is already on: nothing else changes.
        EXPECT_TRUE(page->isGranted());
        // Hiding the page ends its polling before the next round starts.
        w->hide();
    }
    EXPECT_TRUE(MainWindowPermissionsSection::switchNote().contains(
        "busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b false"));
}

// Live trust and pin are set against each other: the trust is granted, the pin says it is missing.
// A snapshot must look the same on any machine, so the pin decides.
TEST_F(MainWindowPagesTest, ThePinnedStatusOfSnapshotsStartsNoPolling) {
    platform.trust().setTrusted(true);
    auto* page = new MainWindowPermissionsSection(loginItem);
    QWidget* w = settled(page, Appearance::light, 644, {false, std::nullopt});
    EXPECT_FALSE(page->isPolling());
    EXPECT_FALSE(page->isGranted()) << "the pin wins over the live trust";
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "page-permissions-missing-light");
    // The request is the primary capsule, filled with the accent.
    const QPoint button = page->requestButton()->mapTo(w, QPoint(8, page->requestButton()->height() / 2));
    // The point is 8 + 6 = 14 in from the button's left end at half its height, inside the round
    // end and before the label. The tolerance is wide, at 12.
    EXPECT_TRUE(near(pixelAt(image, button + QPointF(6, 0)), Theme::accent().light, 12));
}

// Takes the login row through its states in order: unavailable, changed, refused and waiting for
// approval. Each step builds on the state the one before left in the fake.
TEST_F(MainWindowPagesTest, LaunchAtLoginShowsWhatTheLoginItemsHoldAndWhyAChangeFailed) {
    loginItem->available = false;
    auto* unavailable = new MainWindowPermissionsSection(loginItem);
    settled(unavailable);
    EXPECT_FALSE(unavailable->loginSwitch()->isEnabled());
    EXPECT_EQ(unavailable->loginRow()->detailLabel()->text(),
              "Available when Corvelle runs from its installed location.");

    loginItem->available = true;
    // A second page is made once the item is available, as the first was built while it was not.
    auto* page = new MainWindowPermissionsSection(loginItem);
    settled(page);
    EXPECT_EQ(page->loginRow()->detailLabel()->text(), "Start quietly in the tray when you log in.");
    EXPECT_FALSE(page->loginNote());
    // The first press turns the item on; the switch shows it because the fake now reports enabled.
    page->loginSwitch()->trigger();
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_TRUE(page->loginSwitch()->isOn());

    // A refused change: the error shows and the switch snaps back to what the desktop holds.
    loginItem->failure = "The autostart folder cannot be written.";
    page->loginSwitch()->trigger();
    // The press asked for off and set() threw, so the item is still on. The switch goes by
    // isEnabled() and not by what was asked.
    EXPECT_TRUE(page->loginSwitch()->isOn());
    EXPECT_EQ(page->loginNote(), "The autostart folder cannot be written.");
    // The button to the desktop's settings belongs to a pending approval and does not help with an
    // error, so it stays hidden.
    EXPECT_FALSE(page->loginItemsButton()->isVisibleTo(page));

    // A registration waiting for approval after a good change.
    loginItem->failure.reset();
    loginItem->approval = true;
    // The item was on, so this press turns it off. The note appears all the same: it depends on
    // requiresApproval(), not on the direction of the change.
    page->loginSwitch()->trigger();
    EXPECT_EQ(page->loginNote(), "Approve Corvelle in your desktop's startup applications settings.");
    ASSERT_TRUE(page->loginItemsButton()->isVisibleTo(page));
    page->loginItemsButton()->trigger();
    EXPECT_EQ(loginItem->settingsOpened, 1);
}

// Builds the page through the detail column, which gives it the application's own login control,
// and so checks the way down to the platform's login items. The fake used above plays no part.
TEST_F(MainWindowPagesTest, TheWindowsPermissionsPageSwitchesTheDesktopsLoginItem) {
    // Registering succeeds but ends in a pending approval, so one press is enough to bring up the
    // note and its button.
    platform.loginItems().registerLeadsTo = LoginItems::Status::requiresApproval;
    AccountModel account(nullptr, AccountState::signedIn({}));
    auto* detail = new MainWindowDetail(
        MainWindowSection::permissions, account, [](MainWindowSection) {}, [] {}, *settings, *stats);
    settled(detail);
    auto* page = qobject_cast<MainWindowPermissionsSection*>(detail->page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loginSwitch()->isEnabled());
    page->loginSwitch()->trigger();
    EXPECT_EQ(platform.loginItems().registrations, 1);
    EXPECT_EQ(page->loginNote(), "Approve Corvelle in your desktop's startup applications settings.");
    page->loginItemsButton()->trigger();
    EXPECT_EQ(platform.loginItems().settingsOpened, 1);

    // Where Corvelle cannot be started at login, the page says why.
    platform.loginItems().available = false;
    // Leaving for About and coming back makes a new permissions page, and that one reads the
    // availability anew.
    detail->setSection(MainWindowSection::about, false);
    detail->setSection(MainWindowSection::permissions, false);
    // The old pointer belongs to the page that was replaced, so it is fetched again before use.
    page = qobject_cast<MainWindowPermissionsSection*>(detail->page());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->loginSwitch()->isEnabled());
    EXPECT_EQ(page->loginRow()->detailLabel()->text(),
              "Available when Corvelle runs from its installed location.");
}

// Checks the figures first as plain functions and then as the tiles of a page fed from the
// statistics.
TEST_F(MainWindowPagesTest, HomeFiguresAndTexts) {
    // The rate is rounded to a whole percentage: 1 of 8 is 12.5 and gives 13, 2 of 3 gives 67 and
    // 1 of 3 gives 33. With nothing shown there is no rate, and 5 accepted of 2 shown is held at
    // 100.
    const struct {
        long long shown, accepted;
        std::optional<long long> rate;
    } rates[] = {{0, 0, std::nullopt}, {8, 1, 13}, {3, 2, 67}, {3, 1, 33}, {2, 5, 100}, {164, 128, 78}};
    for (const auto& c : rates)
        EXPECT_EQ(MainWindowHomeSection::acceptanceRate(c.shown, c.accepted), c.rate)
            << c.shown << "/" << c.accepted;
    EXPECT_EQ(MainWindowHomeSection::exclusionsText(0), "0 apps excluded");
    EXPECT_EQ(MainWindowHomeSection::exclusionsText(1), "1 app excluded");
    EXPECT_EQ(MainWindowHomeSection::exclusionsText(12), "12 apps excluded");

    auto* page = new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *settings, *stats);
    settled(page);
    // Tile 0 counts the messages, tile 1 the words and tile 2 holds the rate.
    EXPECT_EQ(page->tileValue(0), 0);
    EXPECT_EQ(page->tileValue(1), 0);
    EXPECT_EQ(page->tileValue(2), std::nullopt) << "nothing shown yet: an em dash";
    // Two shown and one accepted make 50. An acceptance does not count as shown as well, or the
    // rate would be 1 of 3.
    stats->recordShown();
    stats->recordShown();
    stats->recordAccepted(7, WritingKind::message, QDateTime::currentDateTime());
    settle();
    EXPECT_EQ(page->tileValue(0), 1);
    EXPECT_EQ(page->tileValue(1), 7);
    EXPECT_EQ(page->tileValue(2), 50);
}

// What the hero card says and offers for each status.
TEST_F(MainWindowPagesTest, HomeHeroFollowsTheStatus) {
    // The rows fix an order of precedence: missing access comes before a missing sign-in, as the
    // third row lacks both, and before a pause, as the fourth row is also switched off. The
    // tooltip follows the switch alone.
    const struct {
        SettingsPermissionsState pinned;
        bool enabled;
        const char* title;
        const char* fix; // none: the chips
        const char* tooltip;
    } cases[] = {
        {{true, std::nullopt}, true, "Corvelle is on", nullptr, "Pause Corvelle"},
        {{true, std::nullopt}, false, "Paused", nullptr, "Turn Corvelle on"},
        {{false, SettingsAccountNeed::signIn},
         true,
         "Needs Accessibility",
         "Turn On Accessibility",
         "Pause Corvelle"},
        {{false, std::nullopt}, false, "Needs Accessibility", "Turn On Accessibility", "Turn Corvelle on"},
        {{true, SettingsAccountNeed::signIn}, true, "Not signed in", "Sign In", "Pause Corvelle"},
    };
    platform.trust().setTrusted(false); // so that asking reaches the desktop
    platform.trust().setRequestGrants(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        settings->setIsEnabled(c.enabled);
        // Collects the sections the page asks to open; a new list for each round, as the page made
        // in that round writes to it.
        std::vector<MainWindowSection> visited;
        auto* page = new MainWindowHomeSection([&](MainWindowSection s) { visited.push_back(s); }, [] {},
                                               *settings, *stats);
        settled(page, Appearance::light, 644, c.pinned);
        EXPECT_EQ(page->titleLabel()->text(), c.title);
        EXPECT_EQ(page->enabledSwitch()->isOn(), c.enabled);
        EXPECT_EQ(page->enabledSwitch()->toolTip(), c.tooltip);
        // A screen reader reads what it switches, and whether that is on.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(page->enabledSwitch());
        ASSERT_TRUE(face);
        EXPECT_EQ(face->text(QAccessible::Name), "Writing assistant");
        // The accessible state has to follow the setting, even where the title speaks of a missing
        // permission.
        EXPECT_EQ(face->state().checked, c.enabled);
        if (c.fix) {
            ASSERT_NE(page->fixButton(), nullptr);
            EXPECT_EQ(page->fixButton()->accessibleText(), c.fix);
            EXPECT_TRUE(page->fixButton()->isVisibleTo(page));
            // The fix takes the place of the chips, so the two are never offered together.
            EXPECT_FALSE(page->triggerChip()->isVisibleTo(page));
            page->fixButton()->trigger();
        } else {
            EXPECT_EQ(page->fixButton(), nullptr);
            EXPECT_TRUE(page->triggerChip()->isVisibleTo(page));
            // The shipped list names Bitwarden twice (its package's and its Flatpak's entries).
            EXPECT_EQ(page->exclusionsChip()->accessibleText(), "11 apps excluded");
            page->triggerChip()->trigger();
            page->exclusionsChip()->trigger();
        }
        // Compared as a std::string, since comparing two char pointers would compare addresses.
        // The accessibility fix is not checked here but by the request count after the loop.
        if (c.fix && std::string(c.fix) == "Sign In") {
            EXPECT_EQ(visited, std::vector{MainWindowSection::account});
        } else if (!c.fix) {
            EXPECT_EQ(visited, (std::vector{MainWindowSection::behavior, MainWindowSection::apps}));
        }
    }
    // Two rows offer the accessibility fix and each asks once. The sign-in fix and the chips must
    // not add to that.
    EXPECT_EQ(platform.trust().requests(), 2) << "the accessibility fix asks for the permission";
}

// Changes the settings from both sides, first by the page's own switch and then directly, on one
// page that stays open.
TEST_F(MainWindowPagesTest, HomeSwitchAndChipsFollowTheSettings) {
    auto* page = new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *settings, *stats);
    settled(page);
    EXPECT_EQ(page->triggerChip()->accessibleText(), "Suggests as you pause");
    EXPECT_TRUE(page->exclusionsChip()->isVisibleTo(page));
    page->enabledSwitch()->trigger();
    // The setting is written at once, while the title follows only after settle().
    EXPECT_FALSE(settings->isEnabled());
    settle();
    EXPECT_EQ(page->titleLabel()->text(), "Paused");
    settings->setAutoSuggest(false);
    // Replaces the whole list and does not add to it, so the chip goes down to a single app.
    settings->setExcludedBundleIdentifiers({"org.gnome.Terminal"});
    settle();
    EXPECT_EQ(page->triggerChip()->accessibleText(), "Shortcut only");
    EXPECT_EQ(page->exclusionsChip()->accessibleText(), "1 app excluded");
}

// The Home page's count is what the Apps page lists: an application excluded under two
// identifiers is one row there, and one app here.
TEST_F(MainWindowPagesTest, HomeCountsTheRowsOfTheAppsPage) {
    // rows is the number of applications after merging: two identifiers of one application make 1,
    // and a repeated identifier counts once, so three entries make 2.
    const struct {
        const char* name;
        QStringList excluded;
        int rows;
    } cases[] = {
        {"the shipped list", AppSettings::defaultExcludedBundleIdentifiers(), 11},
        {"a package's and its Flatpak's identifiers", {"bitwarden", "com.bitwarden.desktop"}, 1},
        {"one identifier twice", {"org.gnome.Terminal", "code", "org.gnome.Terminal"}, 2},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before either page is made, so both are built from the same list.
        settings->setExcludedBundleIdentifiers(c.excluded);
        auto* apps = new MainWindowAppsSection(*settings);
        settled(apps);
        int rows = 0;
        // Each listed application has one control to remove it, so counting those by their
        // accessible name counts the rows. The comparison adds 1 or 0.
        for (auto* control : apps->excludedGroup()->findChildren<PaintedControl*>())
            rows += control->accessibleName().startsWith("Remove ");
        EXPECT_EQ(rows, c.rows);
        auto* home = new MainWindowHomeSection([](MainWindowSection) {}, [] {}, *settings, *stats);
        settled(home);
        // Held against the rows counted on the Apps page and not against the table, so it is the
        // agreement of the two pages that is tested.
        EXPECT_EQ(home->exclusionsChip()->accessibleText(), MainWindowHomeSection::exclusionsText(rows));
    }
}

} // namespace
} // namespace corvelle
