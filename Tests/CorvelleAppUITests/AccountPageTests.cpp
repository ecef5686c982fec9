// The Account page over an account service whose every answer the test gives.
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "KitTestSupport.h"
#include "MainWindowTestSupport.h"
#include "Support/EventLoop.h"
#include "Support/ScriptedAccountService.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::pixelAt;

// An account with a fixed id and address. Passing std::nullopt leaves out the name, and team adds
// a membership with the plain member role, which changes the text about deletion.
AccountProfile profile(std::optional<QString> name = QString("Emil Sandoe"), bool team = false) {
    AccountProfile made{{"usr_sample", "emil@example.com", std::move(name)}, {}};
    if (team)
        made.access.team = AccountTeam{"Field Team", AccountTeam::Role::member};
    return made;
}

// Builds Account pages over models that share one scripted service. A request stays open until the
// test resolves or fails it, so a test can look at the page while it is busy and then choose the
// outcome.
class AccountPageTest : public testing::KitTest {
protected:
    void TearDown() override {
        // Requests a test left open are ended here, while the models still exist: members are
        // destroyed only after TearDown() returns.
        service->failUnanswered();
        KitTest::TearDown();
    }

    // The page refers to the model, so the fixture keeps it until the test is over. Each model has
    // its own allocation, which keeps earlier references valid when the vector grows. The URL
    // callback does nothing, so no browser opens.
    AccountModel& model(AccountState state, bool created = false) {
        models_.push_back(
            std::make_unique<AccountModel>(service, std::move(state), created, [](const QUrl&) {}));
        return *models_.back();
    }
    // Lays the page out at a width of 644 with its scrolling turned off, so that the window takes
    // the page's full height and a rendered image can hold all of it.
    MainWindowAccountSection* show(AccountModel& account,
                                   std::optional<MainWindowAccountFailure> failure = {},
                                   Appearance appearance = Appearance::light) {
        auto* page = new MainWindowAccountSection(account, std::move(failure));
        QWidget* w = window(page, appearance);
        EnvironmentScope::on(w).set(settingsPageScrolls, false);
        WidgetSnapshot::sizeToFit(w, 644);
        return page;
    }
    // The page follows the model one event-loop turn after it changed.
    void settle(MainWindowAccountSection* page) {
        QCoreApplication::processEvents();
        // A new state can bring other rows and so another height, which is why the window is
        // fitted again.
        WidgetSnapshot::sizeToFit(page->window(), 644);
    }
    // isVisibleTo() tells whether the widget would be visible if its window were, so this works
    // for a window that was never put on screen. A null widget counts as not shown.
    static bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }
    // Titles come in the order of the page's child objects, and the tests compare that order too.
    static QStringList rowTitles(QWidget* page) {
        QStringList titles;
        for (SettingsRow* row : page->findChildren<SettingsRow*>())
            titles << row->titleLabel()->text();
        return titles;
    }
    // Finds the button by role, so the tests don't depend on its text. Without a button of that
    // role nothing is clicked, and the checks that follow fail.
    static void press(QMessageBox* box, QMessageBox::ButtonRole role) {
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role)
                button->click();
    }

    std::shared_ptr<testing::ScriptedAccountService> service =
        std::make_shared<testing::ScriptedAccountService>();

private:
    std::vector<std::unique_ptr<AccountModel>> models_;
};

TEST_F(AccountPageTest, RendersEveryStateLightAndDark) {
    // The description puts the given text into a sentence of its own, "Can’t reach Corvelle (…).",
    // which is what the failure label is expected to show below.
    const QString offline =
        AccountError::network("The Internet connection appears to be offline.").description();
    // What goes into the page (state, created, failure) and what must come out (subtitle and row
    // titles). The three rows about data and sign-in close the list in each scene, whatever the
    // state.
    const struct {
        const char* name;
        AccountState state;
        bool created;
        std::optional<MainWindowAccountFailure> failure;
        QString subtitle;
        QStringList rows;
    } scenes[] = {
        {"account-signed-out",
         AccountState::signedOut(),
         false,
         std::nullopt,
         "Sign in to get suggestions.",
         {"What's sent", "What's stored", "Your sign-in"}},
        {"account-sign-in-error",
         AccountState::signedOut(),
         false,
         MainWindowAccountFailure{offline, false},
         "Sign in to get suggestions.",
         {"What's sent", "What's stored", "Your sign-in"}},
        {"account-loading",
         AccountState::loading(),
         false,
         std::nullopt,
         "Your Corvelle account.",
         {"Loading your account…", "What's sent", "What's stored", "Your sign-in"}},
        {"account-unavailable",
         AccountState::unavailable(offline),
         false,
         std::nullopt,
         "Your Corvelle account.",
         {"Can’t load your account", "Sign out", "What's sent", "What's stored", "Your sign-in"}},
        {"account-new",
         AccountState::signedIn(profile()),
         true,
         std::nullopt,
         "Your Corvelle account.",
         {"emil@example.com", "New account", "Sign out", "Delete your account", "What's sent",
          "What's stored", "Your sign-in"}},
    };
    for (const auto& scene : scenes) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(scene.name) + (appearance == Appearance::dark ? " dark" : " light"));
            // Both appearances get a new model and page, so five scenes give ten independent
            // renderings.
            MainWindowAccountSection* page =
                show(model(scene.state, scene.created), scene.failure, appearance);
            const QImage image = WidgetSnapshot::render(page->window());
            keep(image, std::string(scene.name) + (appearance == Appearance::dark ? "-dark" : "-light"));
            EXPECT_TRUE(testing::showsWhole(page, page->window(), image));
            EXPECT_EQ(image.width(), 644);
            // The window must be exactly as tall as the page asks for at this width: less would
            // cut rows off, more would leave an empty strip.
            EXPECT_EQ(page->window()->height(), page->heightForWidth(644));
            EXPECT_GT(image.height(), 450);
            EXPECT_EQ(rowTitles(page), scene.rows);
            const auto labels = page->findChildren<ThemedLabel*>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                    [&](ThemedLabel* label) { return label->text() == scene.subtitle; }));
            // A pixel in the corner shows the bare background, which proves that the requested
            // appearance reached the painting. The comparison allows a small difference in colour.
            EXPECT_TRUE(near(pixelAt(image, {3, 3}), Theme::paper().resolved(appearance)));
            if (scene.failure) {
                ASSERT_NE(page->failureLabel(), nullptr);
                EXPECT_EQ(page->failureLabel()->message(),
                          "Can’t reach Corvelle (The Internet connection appears "
                          "to be offline.).");
            } else {
                EXPECT_EQ(page->failureLabel(), nullptr);
            }
        }
    }
}

TEST_F(AccountPageTest, OneSignInAtATimeAndCancelEndsItAtOnce) {
    MainWindowAccountSection* page = show(model(AccountState::signedOut()));
    AccountSignInButtons* buttons = page->signInButtons();
    ASSERT_NE(buttons, nullptr);
    EXPECT_FALSE(shown(page->cancelButton()));

    // The service hasn't answered yet, so the checks below see the page in the middle of a
    // sign-in. They also run without settle(): the page's own activity changes during the click.
    buttons->webButton()->trigger();
    EXPECT_EQ(page->activity(), MainWindowAccountActivity::signingIn(SignInMethod::web));
    EXPECT_EQ(buttons->busy(), SignInMethod::web);
    EXPECT_FALSE(buttons->appleButton()->isEnabled());
    EXPECT_TRUE(shown(page->cancelButton()));
    // A second request while one runs is dropped.
    page->signIn(SignInMethod::apple);
    // The call goes straight to the page because the disabled button would not pass a click on.
    // The service still has just the web request on record.
    EXPECT_EQ(service->signInMethods.size(), 1u);

    page->cancelButton()->trigger();
    // Neither an answer from the service nor a turn of the event loop comes before these checks,
    // so cancelling must free the page by itself.
    EXPECT_EQ(page->activity(), std::nullopt);
    EXPECT_EQ(page->failure(), std::nullopt); // a cancellation shows nothing
    EXPECT_EQ(buttons->busy(), std::nullopt);
    EXPECT_TRUE(buttons->appleButton()->isEnabled());
    EXPECT_FALSE(shown(page->cancelButton()));

    // A failure shows under the buttons, and the next attempt clears it.
    buttons->appleButton()->trigger();
    // back() is the request just made by the Apple button, not the cancelled one before it.
    service->signInCalls.back().fail(AccountError::refused("This sign-in could not be verified."));
    settle(page);
    ASSERT_NE(page->failureLabel(), nullptr);
    EXPECT_EQ(page->failureLabel()->message(), "This sign-in could not be verified.");
    // The label may sit inside the buttons' widget or beside it under the same parent; either
    // layout passes.
    EXPECT_TRUE(page->signInButtons()->isAncestorOf(page->failureLabel()) ||
                page->signInButtons()->parentWidget()->isAncestorOf(page->failureLabel()));
    buttons->webButton()->trigger();
    EXPECT_EQ(page->failureLabel(), nullptr);

    // Success: the model loads the profile, and the page shows it.
    service->signInCalls.back().resolve(SignInOutcome::newAccount);
    // The order matters: the model asks for the profile only once the sign-in has succeeded, so
    // this request doesn't exist before the line above. The newAccount outcome is what brings the
    // "New account" row.
    service->profileCalls.back().resolve(profile(std::nullopt));
    settle(page);
    EXPECT_EQ(page->activity(), std::nullopt);
    EXPECT_EQ(rowTitles(page).mid(0, 2), (QStringList{"emil@example.com", "New account"}));
    // A profile without a name has no detail line.
    EXPECT_FALSE(page->findChildren<SettingsRow*>().front()->detailLabel()->isVisibleTo(page));
}

TEST_F(AccountPageTest, DeletingAsksFirstAndShowsItsFailureUnderTheRow) {
    // The profile belongs to a team, which adds the sentence about the seat to the text checked
    // next.
    AccountModel& account = model(AccountState::signedIn(profile(QString("Emil"), true)));
    MainWindowAccountSection* page = show(account);
    const auto labels = page->findChildren<ThemedLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](ThemedLabel* label) {
        return label->text() == "Deleting the account signs you out and removes it from Corvelle. Your seat "
                                "stays with your team.";
    }));

    page->deleteButton()->trigger();
    ASSERT_TRUE(page->isConfirmingDeletion());
    press(page->deletionConfirmation(), QMessageBox::RejectRole);
    // Lets the dismissed dialog finish closing before the page is asked about it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isConfirmingDeletion());
    EXPECT_TRUE(service->deleteCalls.empty());

    page->deleteButton()->trigger();
    press(page->deletionConfirmation(), QMessageBox::DestructiveRole);
    // Stops the test if no request was made, since back() is called on this list below.
    ASSERT_EQ(service->deleteCalls.size(), 1u);
    EXPECT_EQ(page->activity(), MainWindowAccountActivity::deleting());
    // Signing out is blocked along with a second deletion while the first one runs.
    EXPECT_FALSE(page->deleteButton()->isEnabled());
    EXPECT_FALSE(page->signOutButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->label().hasSpinner());

    service->deleteCalls.back().fail(AccountError::network("offline"));
    EXPECT_EQ(page->activity(), std::nullopt);
    ASSERT_NE(page->failureLabel(), nullptr);
    // This flag decides where the failure appears: true puts it by the delete button, false on the
    // signed-out page.
    EXPECT_EQ(page->failure()->inDeletion, true);
    // Two levels up from the button is the container that must also hold the label.
    EXPECT_TRUE(page->deleteButton()->parentWidget()->parentWidget()->isAncestorOf(page->failureLabel()));
    EXPECT_TRUE(page->deleteButton()->isEnabled());

    // The session ended meanwhile: the page shows signed out, and the deletion's failure stays hidden.
    page->deleteButton()->trigger();
    press(page->deletionConfirmation(), QMessageBox::DestructiveRole);
    // An error that says the session is over does more than fail the deletion: it moves the model
    // to signed out. settle() then lets the page follow.
    service->deleteCalls.back().fail(AccountError::signedOut());
    settle(page);
    EXPECT_EQ(account.state(), AccountState::signedOut());
    EXPECT_NE(page->signInButtons(), nullptr);
    // The failure is still stored, but it is marked as a deletion's and the page now shows the
    // sign-in buttons, so no label is made for it.
    EXPECT_TRUE(page->failure().has_value());
    EXPECT_EQ(page->failureLabel(), nullptr);
}

TEST_F(AccountPageTest, ComingOnScreenRefreshesOnlyASignedInAccount) {
    // Only the first case asks for the profile. The last has the same state, but its permissions
    // are overridden as for a snapshot, and that alone suppresses the request.
    const struct {
        const char* name;
        AccountState state;
        bool pinned;
        size_t refreshes;
    } cases[] = {
        {"signed in", AccountState::signedIn(profile()), false, 1},
        {"signed out", AccountState::signedOut(), false, 0},
        {"loading", AccountState::loading(), false, 0},
        {"signed in, snapshot", AccountState::signedIn(profile()), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by all cases. Ending and then dropping the earlier requests makes
        // the count below belong to this case alone.
        service->failUnanswered();
        service->profileCalls.clear();
        auto* page = new MainWindowAccountSection(model(c.state));
        QWidget* w = window(page);
        // The override has to be in place before show(), because coming on screen is what starts
        // the refresh.
        if (c.pinned)
            EnvironmentScope::on(w).set(settingsPermissionsOverride,
                                        SettingsPermissionsState{true, std::nullopt});
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(service->profileCalls.size(), c.refreshes);
    }
}

TEST_F(AccountPageTest, UnavailableOffersTryAgainAndSignOutAndAFailureShowsOnlyWhereItBelongs) {
    AccountModel& account = model(AccountState::unavailable("Server error."));
    MainWindowAccountSection* page = show(account, MainWindowAccountFailure{"Earlier failure", false});
    EXPECT_EQ(page->failureLabel(), nullptr); // a sign-in failure belongs to the signed-out page
    page->tryAgainButton()->trigger();
    EXPECT_EQ(service->profileCalls.size(), 1u);
    ASSERT_NE(page->signOutButton(), nullptr);
    QApplication::setActiveWindow(page->window()); // so that a control can hold the keyboard focus
    page->signOutButton()->setFocus(Qt::TabFocusReason);
    // Without this the later focus check would prove little: the focus has to start on a control
    // that the new state takes away.
    ASSERT_EQ(QApplication::focusWidget(), page->signOutButton());
    page->signOutButton()->trigger();
    // The model stays unavailable until the service confirms, so the sign-out is answered before
    // the page is settled.
    service->signOutCalls.back().resolve({});
    settle(page);
    EXPECT_EQ(account.state(), AccountState::signedOut());
    // The keyboard focus moves on to the first control of the new state.
    EXPECT_EQ(QApplication::focusWidget(), page->signInButtons()->appleButton());
    // This is the failure that was hidden at the start. It was kept and not discarded, and it
    // appears once the page is in the state it belongs to.
    ASSERT_NE(page->failureLabel(), nullptr);
    EXPECT_EQ(page->failureLabel()->message(), "Earlier failure");
}

} // namespace
} // namespace corvelle
