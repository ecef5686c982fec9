// The AI Agents page as the user meets it: rendered off screen, switched, chosen, asked, cleared.
#include "AgentsSamplesForTests.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/MainWindow/AgentsRecentGroup.h"
#include "CorvelleAppUI/MainWindow/AgentsSectionModel.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/LiveAgentToolControl.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "KitTestSupport.h"
#include "MainWindowTestSupport.h"
#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// Builds the page around a control, a message log and tool reports that the test holds, so a test
// can act on either side: trigger the page's widgets and read the control, or change the log or
// the settings and watch the page.
class AgentsPageTest : public testing::KitTest {
protected:
    // The base sets up first, so the shared settings are renewed only once the scripted platform
    // is there. Without the renewal a review mode chosen in one test would carry over to the next.
    void SetUp() override {
        KitTest::SetUp();
        AppSettings::setSharedForTesting(nullptr); // a fresh store over the scripted defaults
    }

    // The page in a window 644 wide at its natural height.
    MainWindowAgentsSection* show(std::shared_ptr<AgentToolControlling> control, QSet<QUuid> expanded = {},
                                  Appearance appearance = Appearance::light) {
        // The page is handed the log itself, not the pointer that owns it. A test that wants
        // sample messages must therefore replace log before calling show, since replacing it later
        // would destroy the log the page was given.
        auto* page = new MainWindowAgentsSection(std::move(control), *log, reports, std::move(expanded));
        return place(page, appearance);
    }
    MainWindowAgentsSection* place(MainWindowAgentsSection* page, Appearance appearance) {
        QWidget* w = window(page, appearance);
        // Scrolling is switched off before the window is sized, so that the page takes its full
        // height and a render shows all of it.
        EnvironmentScope::on(w).set(settingsPageScrolls, false);
        WidgetSnapshot::sizeToFit(w, 644);
        return page;
    }

    static QRect in(QWidget* widget, QWidget* ancestor) {
        return {widget->mapTo(ancestor, QPoint()), widget->size()};
    }
    // Asks whether the widget would show if its window did, which works for a window that is never
    // put on screen. A null pointer counts as not shown, so a false result covers both a missing
    // widget and a hidden one.
    static bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    std::shared_ptr<ScriptedAgentToolControl> sampleControl() {
        return std::make_shared<ScriptedAgentToolControl>(testing::sampleToolStates());
    }

    // Held by pointer so that a test can swap in the sample log; by default there are no messages.
    std::unique_ptr<AgentMessageLog> log = std::make_unique<AgentMessageLog>(std::nullopt);
    AgentToolsReports reports;
};

TEST_F(AgentsPageTest, RendersTheSampleToolsAndMessagesLightAndDark) {
    log = testing::sampleLog(QDateTime::currentDateTimeUtc());
    // An empty tool list for the sample's Discord server, recorded before the page is built, is
    // what brings up the "tools changed" note looked for below.
    reports.record({AgentTool::cursor, "team-discord", "discord", {}});
    QSet<QUuid> polished;
    // Collects the ids of the polished messages, which the page then opens from the start, as if
    // they had been expanded by hand.
    for (const AgentMessageRecord& record : log->records())
        if (record.outcome == AgentWire::Outcome::polished)
            polished.insert(record.id);
    // Each appearance gets a new page and a new control, so nothing carries over from light to
    // dark.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        MainWindowAgentsSection* page = show(sampleControl(), polished, appearance);
        // Rendered at twice the size, so the image is 1288 pixels wide for a window of 644.
        const QImage image = WidgetSnapshot::render(page->window(), 2);
        keep(image, appearance == Appearance::dark ? "agents-dark" : "agents-light");
        EXPECT_TRUE(testing::showsWhole(page, page->window(), image));
        EXPECT_EQ(page->window()->width(), 644);
        EXPECT_EQ(image.width(), 644 * 2);
        // Every group laid out at its full height, nothing cut.
        EXPECT_GT(page->window()->height(), 1500);
        // Equal heights mean that the window neither cuts the page nor leaves space below it.
        EXPECT_EQ(page->window()->height(), page->heightForWidth(644));

        // The paper behind the page, the card, and each tool's tile in its tint.
        EXPECT_TRUE(near(pixelAt(image, {3, 3}), Theme::paper().resolved(appearance)));
        for (const AgentTool tool : allAgentTools) {
            SettingsRow* header = page->card(tool)->header();
            // Probes 17 from the header's left edge and halfway down, a point inside the tile, and
            // maps it to the window because that is what was rendered.
            const QPoint tile = header->mapTo(page->window(), QPoint(14 + 3, header->height() / 2));
            EXPECT_TRUE(near(pixelAt(image, tile), AgentsLook::tint(tool).resolved(appearance), 6))
                << displayName(tool);
        }
        // The states: switches for the ready tools, the pill for the unreadable one.
        EXPECT_TRUE(page->card(AgentTool::claudeCode)->toggle()->isOn());
        EXPECT_FALSE(page->card(AgentTool::vsCode)->toggle()->isOn());
        // The card with the unreadable file has no switch at all, not a disabled one, and offers a
        // button to reveal the file instead.
        EXPECT_EQ(page->card(AgentTool::claudeDesktop)->toggle(), nullptr);
        ASSERT_NE(page->card(AgentTool::claudeDesktop)->revealButton(), nullptr);
        // Cursor's Discord server reported no send tool.
        const auto cursorTexts = page->card(AgentTool::cursor)->findChildren<ThemedLabel*>();
        // Looks for the note by its text among all labels of the card, so the test doesn't depend
        // on where in the card it sits.
        EXPECT_TRUE(std::any_of(cursorTexts.begin(), cursorTexts.end(), [](ThemedLabel* label) {
            return label->text() == "Its tools changed, so messages it sends aren't polished.";
        }));
        // The polished message is open; the others are not.
        const QList<AgentsMessageRow*> rows = page->recentGroup()->rows();
        // Stops here if the count is wrong, since the rows are indexed next.
        ASSERT_EQ(rows.size(), 4);
        // A closed row has no detail widget, so a null pointer is the sign that it is closed.
        EXPECT_NE(rows[0]->detail(), nullptr);
        EXPECT_EQ(rows[1]->detail(), nullptr);
        EXPECT_TRUE(shown(page->recentGroup()->clearButton()));
    }
}

TEST_F(AgentsPageTest, ToolsNotFoundAreFadedAndAnEmptyLogSaysSo) {
    // Only Claude Code is in the map; the other tools read as not installed, which is what fades
    // their cards.
    auto control = std::make_shared<ScriptedAgentToolControl>(
        std::map<AgentTool, AgentToolState>{{AgentTool::claudeCode, AgentToolState::ready(false, {})}});
    MainWindowAgentsSection* page = show(control);
    const QImage image = WidgetSnapshot::render(page->window(), 1);
    keep(image, "agents-empty-light");
    EXPECT_EQ(page->card(AgentTool::claudeCode)->graphicsEffect(), nullptr);
    AgentsToolCard* cursor = page->card(AgentTool::cursor);
    ASSERT_NE(cursor->graphicsEffect(), nullptr);
    EXPECT_EQ(cursor->toggle(), nullptr);
    // The list of supported connectors can still be opened on a card whose tool wasn't found.
    EXPECT_TRUE(shown(cursor->supportedButton()));
    // The whole card at 0.6 over the paper, its gray tile with it.
    const QPoint tile =
        cursor->header()->mapTo(page->window(), QPoint(14 + 3, cursor->header()->height() / 2));
    // The expected colour is worked out by hand: gray at an alpha of 0.6 over the paper, so 0.6 of
    // the gray and 0.4 of the paper in each channel. A tile drawn at full strength would miss it.
    QColor faded = AgentsLook::systemGray().light;
    faded.setAlphaF(0.6f);
    EXPECT_TRUE(near(pixelAt(image, tile), over(faded, Theme::paper().light), 4));

    // With no messages the empty state stands in for the rows, and there is nothing to clear.
    EXPECT_TRUE(shown(page->recentGroup()->emptyState()));
    EXPECT_FALSE(shown(page->recentGroup()->clearButton()));
    EXPECT_TRUE(page->recentGroup()->rows().isEmpty());
}

TEST_F(AgentsPageTest, FlippingASwitchShowsWhatTheToolReadsBackAndWhy) {
    auto control = sampleControl();
    MainWindowAgentsSection* page = show(control);
    AgentsToolCard* cursor = page->card(AgentTool::cursor);
    // The pointer is used throughout the test, so the card has to update its switch in place; a
    // card that built a new one after each change would leave this pointer behind.
    ToggleSwitch* toggle = cursor->toggle();
    EXPECT_FALSE(shown(cursor->restartNote()));

    toggle->trigger(); // off
    ASSERT_EQ(control->calls.size(), 1u);
    // The sample has Cursor switched on, so the first trigger asks for off.
    EXPECT_EQ(control->calls[0], (ScriptedAgentToolControl::Call{AgentTool::cursor, false}));
    EXPECT_EQ(cursor->toggle(), toggle); // the same switch, keeping the keyboard focus where it is
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(shown(cursor->restartNote()));
    EXPECT_EQ(cursor->header()->detailLabel()->text(), "Off: messages it sends go out as written.");

    // From here the control throws, and the exception's own text ends up in the note.
    control->failure = std::make_exception_ptr(std::runtime_error("Disk full."));
    toggle->trigger(); // on, refused
    // The switch shows the state the tool is in and not the one that was asked for, so it falls
    // back to off after the refusal.
    EXPECT_FALSE(toggle->isOn());
    ASSERT_TRUE(shown(cursor->errorNote()));
    EXPECT_EQ(cursor->errorNote()->text(), "Corvelle couldn't change Cursor's configuration: Disk full.");
    // Claude Code's switch never asks for a restart.
    control->failure = nullptr;
    // The failure is cleared first, so this switch goes through and the missing restart note isn't
    // just the result of an error.
    page->card(AgentTool::claudeCode)->toggle()->trigger();
    EXPECT_FALSE(shown(page->card(AgentTool::claudeCode)->restartNote()));
    // The supported list opens on its own card only.
    cursor->supportedButton()->trigger();
    EXPECT_TRUE(cursor->isSupportedListExpanded());
    EXPECT_FALSE(page->card(AgentTool::vsCode)->isSupportedListExpanded());
    EXPECT_EQ(cursor->supportedButton()->toolTip(), "Hides the supported connectors");
}

TEST_F(AgentsPageTest, ReviewModeRowsChooseTheSettingAndReadAsRadioButtons) {
    MainWindowAgentsSection* page = show(sampleControl());
    AgentsReviewModeRow* automatic = page->reviewModeRows().at(AgentReviewMode::automatic);
    AgentsReviewModeRow* ask = page->reviewModeRows().at(AgentReviewMode::ask);
    EXPECT_TRUE(automatic->isSelected());
    ask->trigger();
    // The row writes to the shared settings, and the marks on both rows follow from there.
    EXPECT_EQ(AppSettings::shared().agentReviewMode(), AgentReviewMode::ask);
    EXPECT_TRUE(ask->isSelected());
    EXPECT_FALSE(automatic->isSelected());
    // Asks for the interface the way a screen reader would, so role, name and checked state are
    // tested as they are announced.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ask);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Ask me each time");
    EXPECT_TRUE(accessible->state().checked);
    // A change made elsewhere moves the mark too.
    AppSettings::shared().setAgentReviewMode(AgentReviewMode::automatic);
    // Checked without waiting: the marks follow the setting at once, while the tool states reload
    // on a later turn.
    EXPECT_TRUE(automatic->isSelected());
    // The detail wraps and the row grows with it.
    EXPECT_GE(ask->height(), 50);
    // A row kept at a fixed height would cut its wrapped detail; this ties the height to the width
    // it was given.
    EXPECT_EQ(ask->height(), ask->heightForWidth(ask->width()));
}

TEST_F(AgentsPageTest, AskingForMoreFallsBackToTheClipboardWithoutAMailProgram) {
    MainWindowAgentsSection* page = show(sampleControl());
    page->askButton()->trigger();
    // The link is opened on a later turn, so the test waits for it before looking further.
    ASSERT_TRUE(testing::waitUntil([&] { return platform.opener().openedURLs().size() == 1; }));
    // Lets anything still pending finish, because the next checks expect that something did not
    // happen: no note and no copy.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform.opener().openedURLs()[0].scheme(), "mailto");
    EXPECT_FALSE(shown(page->copiedNote()));
    EXPECT_TRUE(platform.clipboard().items().isEmpty());

    // From here the opener refuses links, as on a computer without a mail program.
    platform.opener().setAccepts(false);
    page->askButton()->trigger();
    ASSERT_TRUE(testing::waitUntil([&] { return shown(page->copiedNote()); }));
    const QList<ClipboardItem> items = platform.clipboard().items();
    ASSERT_EQ(items.size(), 1);
    // Exactly one format is copied, the bare address as plain text, without the subject or body of
    // the link.
    EXPECT_EQ(items[0].types,
              (QList<std::pair<QString, QByteArray>>{{"text/plain", "support@corvelle.app"}}));
}

TEST_F(AgentsPageTest, AnUnreadableFileShowsItsShortPathAndCanBeShown) {
    MainWindowAgentsSection* page = show(sampleControl());
    AgentsToolCard* desktop = page->card(AgentTool::claudeDesktop);
    const auto paths = desktop->findChildren<ElidedText*>();
    // The path on the card is shortened with "~" for the home directory, while the reveal button
    // below passes on the full path.
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [](ElidedText* text) {
        return text->text() == "~/.config/Claude/claude_desktop_config.json";
    }));
    desktop->revealButton()->trigger();
    EXPECT_EQ(platform.opener().revealedFiles(),
              QStringList{QDir::homePath() + "/.config/Claude/claude_desktop_config.json"});
}

TEST_F(AgentsPageTest, RecentMessagesOpenFollowTheLogAndClearAfterConfirming) {
    log = testing::sampleLog(QDateTime::currentDateTimeUtc());
    MainWindowAgentsSection* page = show(sampleControl());
    AgentsRecentGroup* recent = page->recentGroup();
    QList<AgentsMessageRow*> rows = recent->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->record().toolName, "slack_send_message");
    EXPECT_EQ(rows[3]->record().connectorName, "Gmail");
    // The sample log is dated from the current time, so the ages come out the same whenever the
    // test runs.
    EXPECT_EQ(rows[0]->header()->timeText(), "4 min ago");
    EXPECT_EQ(rows[3]->header()->timeText(), "2 days ago");

    // Opening a changed message shows the diff and its figures; an unchanged one the text alone.
    rows[0]->header()->trigger();
    ASSERT_NE(rows[0]->detail(), nullptr);
    // The readability figures belong to a changed message only, so finding this view or not tells
    // the two kinds of detail apart.
    EXPECT_NE(rows[0]->detail()->findChild<ReadabilityView*>(), nullptr);
    EXPECT_EQ(rows[0]->header()->toolTip(), "Hides the message");
    rows[2]->header()->trigger();
    ASSERT_NE(rows[2]->detail(), nullptr);
    EXPECT_EQ(rows[2]->detail()->findChild<ReadabilityView*>(), nullptr);
    // The first and third rows are open. The set holds message ids and not positions, so it stays
    // right when a new row moves the others down.
    EXPECT_EQ(recent->expanded().size(), 2);
    // A second trigger closes the row and removes its detail.
    rows[2]->header()->trigger();
    EXPECT_EQ(rows[2]->detail(), nullptr);

    // A new record joins at the top; the open one stays open.
    log->record({QUuid::createUuid(), QDateTime::currentDateTimeUtc(), AgentTool::vsCode, "Teams",
                 "send_message", "Done.", "Done.", AgentWire::Outcome::unchanged, std::nullopt});
    // The page takes up a new record on a later turn, hence the wait.
    ASSERT_TRUE(testing::waitUntil([&] { return recent->rows().size() == 5; }));
    EXPECT_EQ(recent->rows()[0]->record().connectorName, "Teams");
    // The old first row is the same widget, one place further down. It is moved and not rebuilt,
    // which is how it stays open and why the pointers taken earlier can still be used.
    EXPECT_EQ(recent->rows()[1], rows[0]);
    EXPECT_NE(rows[0]->detail(), nullptr);

    // Times move on with the clock, a minute at a time.
    advance(60);
    // The row was at 4 minutes, and 60 seconds more bring it to 5 without any change to the log.
    EXPECT_EQ(rows[0]->header()->timeText(), "5 min ago");

    // Clearing asks first; cancelling changes nothing.
    recent->clearButton()->trigger();
    QMessageBox* box = recent->clearConfirmation();
    ASSERT_NE(box, nullptr);
    // Four sample messages and the one recorded above.
    EXPECT_EQ(box->text(), "Clear 5 messages?");
    box->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(log->records().size(), 5);
    recent->clearButton()->trigger();
    // The box is asked for again after the second trigger, as the first one has been answered and
    // its pointer shouldn't be relied on.
    box = recent->clearConfirmation();
    ASSERT_NE(box, nullptr);
    // The confirming button is found by its role, so its label can change without breaking the
    // test.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    EXPECT_TRUE(log->records().isEmpty());
    // The ids of the open messages go with the records; otherwise the set would keep ids that no
    // longer belong to a row.
    EXPECT_TRUE(recent->expanded().isEmpty());
    EXPECT_TRUE(shown(recent->emptyState()));
    EXPECT_FALSE(shown(recent->clearButton()));
}

TEST_F(AgentsPageTest, TheLiveSwitchWrapsTheConfigurationAtItsLinuxPlaceAndGivesItBack) {
    // A home directory of its own, so that the live control edits a real file without touching the
    // user's configuration.
    testing::TempDir home;
    const AgentPaths paths = AgentPaths::forHome(home.path(), nullptr, nullptr);
    const std::filesystem::path file = home / ".config/Code/User/mcp.json";
    // One messaging server and one that isn't, in the same file, so the test sees both what is
    // wrapped and what is left alone.
    const std::string original = R"({
  "servers": {
    "slack": { "type": "stdio", "command": "npx", "args": ["-y", "@modelcontextprotocol/server-slack"] },
    "playwright": { "command": "npx", "args": ["@playwright/mcp@latest"] }
  }
}
)";
    // Written before the page is built, since the card needs the file to show a switch at all.
    testing::writeFile(file, original);
    MainWindowAgentsSection* page =
        show(std::make_shared<LiveAgentToolControl>(paths, AppSettings::shared()));
    AgentsToolCard* code = page->card(AgentTool::vsCode);
    ASSERT_NE(code->toggle(), nullptr);
    EXPECT_FALSE(code->toggle()->isOn());

    code->toggle()->trigger();
    // Read back from disk, so this checks what the tool itself would find and not what the control
    // believes it wrote.
    const auto wrapped = nlohmann::json::parse(testing::readFile(file));
    // Wrapping puts Corvelle's shim in place of the server's command, so that the tool starts the
    // shim instead of npx.
    EXPECT_EQ(wrapped["servers"]["slack"]["command"], paths.shim().string());
    EXPECT_EQ(wrapped["servers"]["playwright"]["command"], "npx"); // not a messaging server: untouched
    EXPECT_TRUE(code->toggle()->isOn());
    // The switch is kept in two places, the tool's file and the settings, and both have to agree
    // after each flip.
    EXPECT_TRUE(AppSettings::shared().isPolishing(AgentTool::vsCode));
    QCoreApplication::processEvents(); // new rows show on the next turn
    QStringList pills;
    // findChildren also returns hidden pills, so only those that would show are collected.
    for (SettingsStatusPill* pill : code->findChildren<SettingsStatusPill*>())
        if (shown(pill))
            pills << pill->accessibleText();
    // A single pill, for Slack: the playwright server gets no row on the card.
    EXPECT_EQ(pills, QStringList{"Polished"});
    EXPECT_TRUE(shown(code->restartNote()));

    code->toggle()->trigger();
    // Both sides are parsed before they are compared, so the content must come back in full while
    // spacing and the order of keys may differ.
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(file)), nlohmann::json::parse(original));
    EXPECT_FALSE(AppSettings::shared().isPolishing(AgentTool::vsCode));
    EXPECT_FALSE(code->toggle()->isOn());
}

} // namespace
} // namespace corvelle
