/*
 * Exercises the page that lists excluded apps, from looking up applications to the rows, the add
 * menu and the chooser. Most tests install scripted applications, put identifiers into the
 * settings, build a page and compare its rows; edits go through the page's controls and are read
 * back from the settings, which both share. Lookups are cached for the process, so a test that
 * changes what is installed after a lookup has to reset the cache. The last tests swap in the
 * desktop's real entry reader, which works in the background, and so must wait for it.
 */
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/Settings/SettingsAppChooser.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvellePlatform/Linux/DesktopApplications.h"
#include "CorvellePlatform/Linux/DesktopIcons.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Text/Models.h"
#include "MainWindowTestSupport.h"
#include "Support/DesktopEntryFixture.h"
#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

namespace corvelle {
namespace {

using testing::DesktopEntryFixture;
using testing::keep;
using testing::pixelAt;
using testing::waitUntil;

// A one-colour icon that is not null, so that a test can tell an application with an icon from one
// given an empty QIcon.
QIcon solid(const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QStringList identifiers(const QList<SettingsInstalledApp>& apps) {
    QStringList ids;
    for (const auto& app : apps)
        ids << app.bundleIdentifier;
    return ids;
}

// The texts of a group's rows, top to bottom.
QStringList texts(QWidget* group) {
    // isVisibleTo(group) answers as if the group were on screen, so this works for a page that was
    // never shown. Labels placed directly in the group, not inside a row, are left out.
    QStringList found;
    for (auto* label : group->findChildren<ThemedLabel*>())
        if (label->isVisibleTo(group) && label->parentWidget() != group)
            found << label->text();
    return found;
}

// The scripted applications the tests share. Their names hold the awkward cases: "zed" and "ZED"
// differ only in case, one name is empty, and one entry is hidden from the menus.
class AppsPageTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the lines below use its platform.
        MainWindowTest::SetUp();
        auto& apps = platform.applications();
        apps.install({"org.gnome.Terminal", "Terminal", solid(Qt::black)});
        apps.install({"org.example.Zed", "zed", solid(Qt::red)});
        apps.install({"org.example.Alpha", "Alpha", solid(Qt::green)});
        apps.install({"org.example.Upper", "ZED", {}});
        apps.install({"org.example.Nameless", "", {}});
        apps.install({"org.example.Menu", "Menu Only", {}}, /*hidden=*/true);
    }

    MainWindowAppsSection* page() {
        auto* made = new MainWindowAppsSection(*settings);
        settled(made);
        return made;
    }
    // Marks a separator with a leading bar, so a titled section reads "|Running Now" and can't be
    // mistaken for an application's action.
    static QStringList actionTexts(QMenu* menu) {
        QStringList found;
        for (QAction* action : menu->actions())
            found << (action->isSeparator() ? "|" + action->text() : action->text());
        return found;
    }
};

TEST_F(AppsPageTest, ApplicationsResolveByIdentifierOnceForTheProcess) {
    // The name comes from the installed entry, else from the built-in list of known names, else it
    // is the identifier itself. com.bitwarden.desktop is not installed here, so it gets its name
    // from that list, with no icon and isInstalled false.
    const struct {
        const char* identifier;
        const char* name;
        bool installed;
        bool icon;
    } cases[] = {
        {"org.example.Alpha", "Alpha", true, true},
        {"org.example.Nameless", "org.example.Nameless", true, false}, // no name: the entry's id
        {"org.gnome.seahorse.Application", "Passwords and Keys", false, false},
        {"com.bitwarden.desktop", "Bitwarden", false, false},
        {"org.example.Unknown", "org.example.Unknown", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const SettingsInstalledApp app = SettingsInstalledApps::resolve(c.identifier);
        EXPECT_EQ(app.name, c.name);
        EXPECT_EQ(app.isInstalled, c.installed);
        EXPECT_EQ(!app.icon.isNull(), c.icon);
    }
    // Installed later: still as first resolved, until the application starts again.
    platform.applications().install({"org.example.Unknown", "Now here", {}});
    // A failed lookup is kept as well as a successful one, so the page doesn't change under the
    // user when something is installed.
    EXPECT_FALSE(SettingsInstalledApps::resolve("org.example.Unknown").isInstalled);
    // The known names are the Linux default list, in its order.
    QStringList known;
    // Ties the two lists together: an identifier added to the default exclusions without a known
    // name, or in another place, fails here.
    for (const auto& [identifier, name] : SettingsInstalledApps::knownNames())
        known << identifier;
    EXPECT_EQ(known, AppSettings::defaultExcludedBundleIdentifiers());
}

TEST_F(AppsPageTest, RunningApplicationsComeOnceEachWithoutCorvelleSortedByName) {
    const int32_t self = int32_t(QCoreApplication::applicationPid());
    // Eight windows come down to four applications: 103 repeats 101, 105 has no identifier, and
    // 106 and this process are the application itself under two identifiers.
    platform.applications().setRunning({
        {101, QString("org.example.Zed"), QString("zed"), {}},
        {102, QString("org.example.Alpha"), QString("Alpha"), solid(Qt::green)},
        {103, QString("org.example.Zed"), QString("zed"), {}}, // a second window
        {104, QString("org.example.Upper"), QString("ZED"), {}},
        {105, std::nullopt, std::nullopt, {}}, // gone already
        {106, QString("app.corvelle.Corvelle"), QString("Corvelle"), {}},
        {self, QString("corvelle"), std::nullopt, {}},         // run from a build folder
        {107, QString("org.example.Plain"), std::nullopt, {}}, // not installed: its identifier
    });
    const auto running = SettingsInstalledApps::running();
    EXPECT_EQ(identifiers(running),
              (QStringList{"org.example.Alpha", "org.example.Plain", "org.example.Zed", "org.example.Upper"}))
        << "zed and ZED compare equal and keep the window manager's order";
    // With neither a name nor an entry the identifier serves as the name. It still counts as
    // installed, because it is running.
    EXPECT_EQ(running[1].name, "org.example.Plain");
    EXPECT_TRUE(running[1].isInstalled);
}

TEST_F(AppsPageTest, ExcludedAppsListInstalledFirstByNameThenTheOthers) {
    // Alpha, zed and ZED are installed and come first by name; the last two compare equal and keep
    // the order of this list. Then come the missing ones, also by name: Cursor before
    // org.example.Missing.
    settings->setExcludedBundleIdentifiers(
        {"org.example.Missing", "org.example.Zed", "org.example.Upper", "org.example.Alpha", "cursor"});
    auto* apps = page();
    EXPECT_EQ(identifiers(apps->excludedApps()),
              (QStringList{"org.example.Alpha", "org.example.Zed", "org.example.Upper", "cursor",
                           "org.example.Missing"}));
    // The second line of a row is the identifier, with the note added only where the application
    // is missing. A known name is shown even then, so the row says Cursor and not just cursor.
    const QStringList shown = texts(apps->excludedGroup()->card());
    EXPECT_TRUE(shown.contains("cursor \u00B7 Not installed")) << shown.join(" / ").toStdString();
    EXPECT_TRUE(shown.contains("Cursor"));
    EXPECT_TRUE(shown.contains("org.example.Alpha"));
    // Each row can be removed by its own control, named for screen readers.
    auto* remove = control(apps, "Remove Cursor");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Allow Corvelle in Cursor");
    remove->trigger();
    EXPECT_FALSE(settings->excludedBundleIdentifiers().contains("cursor"));
}

TEST_F(AppsPageTest, AnApplicationListedUnderTwoIdentifiersIsOneRow) {
    // The shipped list names Bitwarden by its package's and its Flatpak's desktop entry ids.
    const QStringList defaults = AppSettings::defaultExcludedBundleIdentifiers();
    // The rest of the test means nothing unless the default list holds both identifiers, so this
    // stops it at once.
    ASSERT_TRUE(defaults.contains("bitwarden") && defaults.contains("com.bitwarden.desktop"));
    const struct {
        const char* name;
        bool installPackage;
        const char* shownIdentifier;
    } cases[] = {
        {"neither installed: the first listed", false, "bitwarden"},
        {"the Flatpak's entry installed: that one", true, "com.bitwarden.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case has looked com.bitwarden.desktop up as not installed; without a reset the
        // second would still get that answer.
        SettingsInstalledApps::resetCacheForTesting();
        if (c.installPackage)
            platform.applications().install({"com.bitwarden.desktop", "Bitwarden", solid(Qt::blue)});
        // Each case ends by removing two identifiers, so the full list is put back first.
        settings->setExcludedBundleIdentifiers(defaults);
        auto* apps = page();
        QStringList named;
        for (const auto& app : apps->excludedApps())
            if (app.name == "Bitwarden")
                named << app.bundleIdentifier;
        // Entries with the same name are merged, and an installed identifier wins over the order
        // of the list: bitwarden comes first in it, yet gives way once the other one is installed.
        EXPECT_EQ(named, QStringList{c.shownIdentifier});
        int removeButtons = 0;
        for (auto* each : apps->findChildren<PaintedControl*>())
            removeButtons += each->accessibleName() == "Remove Bitwarden";
        EXPECT_EQ(removeButtons, 1);
        // Its one row takes both identifiers out.
        control(apps, "Remove Bitwarden")->trigger();
        const QStringList left = settings->excludedBundleIdentifiers();
        EXPECT_FALSE(left.contains("bitwarden") || left.contains("com.bitwarden.desktop"))
            << left.join(", ").toStdString();
        // Exactly the two merged identifiers are gone. The row has to remove both, or the
        // application would stay excluded under the one that isn't shown.
        EXPECT_EQ(left.size(), defaults.size() - 2);
    }
}

TEST_F(AppsPageTest, AddingRemovingAndRestoringEditTheSettings) {
    auto* apps = page();
    const QStringList defaults = AppSettings::defaultExcludedBundleIdentifiers();
    EXPECT_FALSE(apps->restoreButton()->isVisibleTo(apps)) << "the shipped list";
    QStringList reordered = defaults;
    std::reverse(reordered.begin(), reordered.end());
    // Reversed and with one identifier twice, the list still holds the same set, which is what
    // decides whether there is anything to restore.
    settings->setExcludedBundleIdentifiers(reordered + QStringList{defaults.first()});
    EXPECT_FALSE(apps->restoreButton()->isVisibleTo(apps)) << "order and repetitions do not count";

    settings->setExcludedBundleIdentifiers(defaults);
    // Terminal is in the default list already and Alpha is given twice, so of four identifiers two
    // are appended, in the order given.
    apps->add({"org.gnome.Terminal", "org.example.Alpha", "org.example.Zed", "org.example.Alpha"});
    EXPECT_EQ(settings->excludedBundleIdentifiers(),
              (defaults + QStringList{"org.example.Alpha", "org.example.Zed"}));
    EXPECT_TRUE(apps->restoreButton()->isVisibleTo(apps));
    apps->restoreButton()->trigger();
    EXPECT_EQ(settings->excludedBundleIdentifiers(), defaults);

    // Removing takes out every repetition: Zed is listed twice and one call leaves only Alpha.
    settings->setExcludedBundleIdentifiers({"org.example.Zed", "org.example.Alpha", "org.example.Zed"});
    apps->remove("org.example.Zed");
    EXPECT_EQ(settings->excludedBundleIdentifiers(), QStringList{"org.example.Alpha"});
    // Removing the last row leaves the empty state, without dividers.
    apps->remove("org.example.Alpha");
    settle();
    EXPECT_EQ(texts(apps->excludedGroup()->card()),
              (QStringList{"Corvelle works in every app", "Add apps where you never want suggestions."}));
    for (auto* divider : apps->excludedGroup()->card()->findChildren<SettingsDivider*>())
        EXPECT_FALSE(divider->isVisibleTo(apps));
    // Adding only what is already there changes nothing.
    int changes = 0;
    // Connected after the edits above, so it counts only what the next call does. An empty list
    // must not announce a change.
    QObject::connect(settings.get(), &AppSettings::excludedBundleIdentifiersChanged, [&] { ++changes; });
    apps->add({});
    EXPECT_EQ(changes, 0);
}

TEST_F(AppsPageTest, PromptAppsShowTheirStateReadOnly) {
    ASSERT_GE(PromptApps::all().size(), 2);
    const auto first = PromptApps::all()[0], second = PromptApps::all()[1];
    // The installed name differs from the list's own, so the checks can tell which of the two was
    // used.
    platform.applications().install({first.bundleIdentifier, first.name + " (installed)", solid(Qt::blue)});
    settings->setExcludedBundleIdentifiers({first.bundleIdentifier});
    auto* apps = page();
    const auto prompts = apps->promptApps();
    // Must hold before prompts[0] and prompts[1] are read.
    ASSERT_EQ(prompts.size(), PromptApps::all().size());
    EXPECT_TRUE(prompts[0].isInstalled);
    EXPECT_EQ(prompts[0].name, first.name + " (installed)");
    EXPECT_FALSE(prompts[1].isInstalled);
    EXPECT_EQ(prompts[1].name, second.name) << "the list's own name when not installed";
    const QStringList shown = texts(apps->promptGroup()->card());
    // The first two rows, with two texts each. Being excluded is what the first row reports,
    // although the application is also installed.
    EXPECT_EQ(shown.mid(0, 4),
              (QStringList{first.name + " (installed)", "Excluded: Corvelle does not read text here",
                           second.name, "Not installed"}));
}

TEST_F(AppsPageTest, TheAddMenuOffersRunningApplicationsNotExcludedYet) {
    settings->setExcludedBundleIdentifiers({"org.example.Zed"});
    auto* apps = page();
    EXPECT_TRUE(apps->runningApps().isEmpty()) << "the snapshot's own initial list; nothing asked";
    // On screen the page asks, and follows windows opening and closing.
    QWidget* live = window(new MainWindowAppsSection(*settings));
    live->resize(700, 900);
    live->show();
    auto* shown = live->findChild<MainWindowAppsSection*>();
    // With nothing running there is no "Running Now" title either, just the chooser's action.
    EXPECT_EQ(actionTexts(shown->addMenu()), (QStringList{"Choose an App\u2026"}));
    // Zed is excluded already, so of these two only Alpha is offered. The menu is asked for again
    // after each change, and its content follows the windows and the settings.
    platform.applications().setRunning(
        {{101, QString("org.example.Zed"), QString("zed"), {}},
         {102, QString("org.example.Alpha"), QString("Alpha"), solid(Qt::green)}});
    EXPECT_EQ(actionTexts(shown->addMenu()), (QStringList{"Choose an App\u2026", "|Running Now", "Alpha"}));
    EXPECT_FALSE(shown->addMenu()->actions().last()->icon().isNull());
    shown->addMenu()->actions().last()->trigger();
    // A newly excluded application goes to the end of the list.
    EXPECT_EQ(settings->excludedBundleIdentifiers(), (QStringList{"org.example.Zed", "org.example.Alpha"}));
    EXPECT_EQ(actionTexts(shown->addMenu()), (QStringList{"Choose an App\u2026"}))
        << "all running ones are excluded";
    live->hide();
    // A hidden page must have ended its subscription, or it would go on following windows nobody
    // sees.
    EXPECT_EQ(platform.applications().observerCount(), 0);
}

TEST_F(AppsPageTest, TheChooserSearchesByNameAndAddsSeveralInItsOrder) {
    settings->setExcludedBundleIdentifiers({"org.example.Alpha"});
    auto* apps = page();
    // Returns while the chooser is still open, so the test can find it among the page's children
    // and drive it.
    apps->chooseApplications();
    auto* chooser = apps->findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Exclude Apps");
    // Sorted by the name shown: the nameless entry goes under its identifier, between Alpha and
    // Terminal. Alpha stays listed although it is excluded already.
    EXPECT_EQ(chooser->shown(), (QStringList{"org.example.Alpha", "org.example.Nameless",
                                             "org.gnome.Terminal", "org.example.Zed", "org.example.Upper"}))
        << "what the menus show, by name; hidden entries are not offered";
    // The search ignores case: "ZE" finds both zed and ZED.
    chooser->setSearchText("ZE");
    EXPECT_EQ(chooser->shown(), (QStringList{"org.example.Zed", "org.example.Upper"}));
    EXPECT_FALSE(chooser->excludeButton()->isEnabled());
    chooser->setChosen("org.example.Upper", true);
    // This search hides ZED, chosen just before, and Alpha is chosen while hidden. Both count, and
    // chosen() gives the chooser's order, not the order of choosing: ZED was first and comes last.
    chooser->setSearchText("term");
    chooser->setChosen("org.gnome.Terminal", true);
    chooser->setChosen("org.example.Alpha", true);
    EXPECT_EQ(chooser->chosen(),
              (QStringList{"org.example.Alpha", "org.gnome.Terminal", "org.example.Upper"}))
        << "a search keeps what was chosen";
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key to the list at once, without needing the keyboard focus. Return
    // there acts on all that is chosen.
    QApplication::sendEvent(chooser->list(), &returnKey);
    settle();
    // Alpha was excluded before and chosen again, yet appears once.
    EXPECT_EQ(settings->excludedBundleIdentifiers(),
              (QStringList{"org.example.Alpha", "org.gnome.Terminal", "org.example.Upper"}));

    // Cancelled: nothing.
    apps->chooseApplications();
    // Each call opens a new chooser, so the pointer is fetched again. A closed one that was still
    // a child of the page could be found in its place, hence the settle() before.
    chooser = apps->findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    chooser->setChosen("org.example.Zed", true);
    chooser->cancelButton()->trigger();
    settle();
    EXPECT_EQ(settings->excludedBundleIdentifiers().size(), 3);

    // From the keyboard: a search, Down to the first match, Return takes it.
    apps->chooseApplications();
    chooser = apps->findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    chooser->setSearchText("ze");
    // Down is sent to the search field and moves to the first match, zed. Return then takes that
    // row although nothing was chosen with setChosen.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(chooser->searchField(), &down);
    QApplication::sendEvent(chooser->list(), &returnKey);
    settle();
    EXPECT_EQ(settings->excludedBundleIdentifiers(), (QStringList{"org.example.Alpha", "org.gnome.Terminal",
                                                                  "org.example.Upper", "org.example.Zed"}));
}

// The Apps page over the desktop's own entries: names in the user's language and the icons of
// the icon theme, SVG included.
TEST_F(AppsPageTest, DesktopEntriesAreListedWithTheirNamesAndIconsInTwoLanguages) {
    DesktopEntryFixture entries;
    // Keeps the scripted services and replaces only the applications by the reader of real desktop
    // entries.
    Platform services = platform.services();
    services.applications = std::make_shared<DesktopApplications>();
    Platform::install(services);
    // The entries are read in the background; a page built sooner could list installed
    // applications as missing.
    ASSERT_TRUE(waitUntil([] { return Platform::current().applications->isLoaded(); }));
    settings->setExcludedBundleIdentifiers({"org.example.Notes", "org.example.Sketch", "org.example.Gone"});
    // The first element spells out std::pair so that the list's type can be deduced; the second
    // then needs only braces.
    for (const auto& [locale, notes] : {std::pair{"en_US", "Notes"}, {"de_DE", "Notizen"}}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        SettingsInstalledApps::resetCacheForTesting(); // a new start in that language
        auto* apps = page();
        // Icons load in the background the first time they are drawn.
        for (const char* id : {"org.example.Notes", "org.example.Sketch"}) {
            const QIcon icon = SettingsInstalledApps::resolve(id).icon;
            // Asking for a pixmap is what starts the loading. The size is that of the row's icon,
            // 30 points at scale 2, and without the wait the picture below could be taken before
            // the icon is ready.
            icon.pixmap(QSize(30, 30), 2.0);
            ASSERT_TRUE(waitUntil([&] { return DesktopIcons::isLoaded(icon); }));
        }
        const QStringList shown = texts(apps->excludedGroup()->card());
        // Only Notes has a translated name. The identifier without an entry comes last in both
        // languages and serves as its own name.
        EXPECT_EQ(shown, (QStringList{notes, "org.example.Notes", "Sketch", "org.example.Sketch",
                                      "org.example.Gone", "org.example.Gone \u00B7 Not installed"}));
        const QImage image = WidgetSnapshot::render(apps->window(), 2);
        keep(image, std::string("apps-desktop-entries-") + locale);
        // Each row's icon, 14 points in and centred on the row: Notes' blue PNG, Sketch's red SVG.
        QList<QWidget*> rows;
        // Rows are told from the card's other direct children by their object name, which starts
        // with the application's identifier.
        for (auto* child : apps->excludedGroup()->card()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->objectName().startsWith("org.example"))
                rows << child;
        ASSERT_EQ(rows.size(), 3);
        // A point given from the icon's centre: 14 of margin plus half of 30 is 29 from the row's
        // left edge. An offset of -10, -9 lands at 19, still on the tile but clear of the symbol
        // in its middle.
        auto inIcon = [&](QWidget* row, int dx, int dy) {
            return QPointF(row->mapTo(apps->window(), QPoint(14 + 15 + dx, row->height() / 2 + dy)));
        };
        EXPECT_TRUE(testing::near(pixelAt(image, inIcon(rows[0], 0, 0)), DesktopEntryFixture::notesColor, 8));
        EXPECT_TRUE(
            testing::near(pixelAt(image, inIcon(rows[1], 0, 0)), DesktopEntryFixture::sketchColor, 8));
        // The placeholder tile, beside its dashed symbol.
        EXPECT_TRUE(testing::near(pixelAt(image, inIcon(rows[2], -10, -9)), Theme::cardWell().light, 8));
    }
}

// A name that turns text around (U+202E) is isolated wherever it is drawn beside other text.
TEST_F(AppsPageTest, NamesAreShownWithTheirDirectionIsolated) {
    const QString turning = QString("abc") + QChar(0x202E) + "def";
    // U+2068 opens an isolate and U+2069 closes it, so the override inside can't reach text that
    // follows the name, such as the rest of a sentence.
    const QString isolated = QChar(0x2068) + turning + QChar(0x2069);
    platform.applications().install({"org.example.Turn", turning, {}});
    platform.applications().setRunning({{101, QString("org.example.Turn"), turning, {}}});
    settings->setExcludedBundleIdentifiers({"org.example.Turn"});
    auto* apps = page();
    EXPECT_TRUE(texts(apps->excludedGroup()->card()).contains(isolated));
    // The accessible name keeps the plain name, as it is used for the lookup here, while the
    // visible tooltip isolates it.
    EXPECT_EQ(control(apps, "Remove " + turning)->toolTip(), "Allow Corvelle in " + isolated);
    // The application must no longer be excluded, or the menu would not offer it.
    settings->setExcludedBundleIdentifiers({});
    QWidget* live = window(new MainWindowAppsSection(*settings));
    live->show();
    auto* shown = live->findChild<MainWindowAppsSection*>();
    EXPECT_TRUE(actionTexts(shown->addMenu()).contains(isolated));
    shown->chooseApplications();
    auto* chooser = shown->findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    QStringList names;
    for (int row = 0; row < chooser->list()->count(); ++row)
        names << chooser->list()->item(row)->text();
    EXPECT_TRUE(names.contains(isolated));
    EXPECT_EQ(SettingsInstalledApps::isolated("Terminal"), "Terminal") << "plain names stay as they are";
    chooser->reject();
    live->hide();
}

// 35,000 installed entries: they are read off the main thread, so the page and the chooser open
// at once (the chooser empty) and fill when the reading is done.
TEST_F(AppsPageTest, ManyEntriesAreReadWithoutHoldingTheWindow) {
    DesktopEntryFixture entries;
    constexpr int count = 35000;
    for (int i = 0; i < count; ++i) {
        // Padding to five digits makes the order by name the order by number: without it "App 10"
        // would sort before "App 2".
        const std::string number = QString::number(i).rightJustified(5, '0').toStdString();
        // The folder becomes part of the entry's id, joined by a hyphen: many/app-00042.desktop is
        // many-app-00042.
        testing::writeFile(entries.root() / "share/applications/many" / ("app-" + number + ".desktop"),
                           "[Desktop Entry]\nType=Application\nName=App " + number + "\nExec=app\nIcon=app-" +
                               number + "\n");
    }
    Platform services = platform.services();
    services.applications = std::make_shared<DesktopApplications>();
    Platform::install(services);
    settings->setExcludedBundleIdentifiers({"many-app-00042"});
    // Built without page(), so nothing runs the event loop before the checks on the empty chooser.
    // The test owns this page and deletes it at the end.
    auto* apps = new MainWindowAppsSection(*settings);
    apps->chooseApplications();
    auto* chooser = apps->findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->list()->count(), 0) << "the entries were read on the main thread";
    // Not installed for now only. The same lookup succeeds at the end with no cache reset, so an
    // answer given before the reading is done must not be kept.
    EXPECT_FALSE(SettingsInstalledApps::resolve("many-app-00042").isInstalled);
    // Reading 35,000 files takes a while on a busy machine with the sanitizers.
    const auto patience = std::chrono::minutes(4);
    // The 35,000 written above and three more entries that the loop did not write.
    ASSERT_TRUE(waitUntil([&] { return chooser->list()->count() == count + 3; }, patience));
    // The list counts from zero and starts with App 00000, so position 42 is App 00042.
    EXPECT_EQ(chooser->shown().value(42), "many-app-00042");
    ASSERT_TRUE(
        waitUntil([&] { return texts(apps->excludedGroup()->card()).contains("App 00042"); }, patience))
        << "the page shows the entry once it is read";
    EXPECT_TRUE(SettingsInstalledApps::resolve("many-app-00042").isInstalled);
    // The chooser is closed before the page, whose child it is, gets deleted.
    chooser->reject();
    delete apps;
}

} // namespace
} // namespace corvelle
