/*
 * Checks the rules that turn trust, account state and the enabled setting into one app status,
 * then the tables and the router behind the main window's sections. The status tests go from the
 * account to a need, from the need and the other inputs to a status, and from the status to its
 * sentence. They compare against tables or a plain restatement of the rule, so a new enum case has
 * to be added here by hand. Only the router test touches shared state, and it resets that before
 * and after.
 */
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/MainWindow/MainWindowSection.h"
#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleShared/Account/AccountState.h"

#include <QSet>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvelle {
namespace {

using Kind = SettingsAppStatus::Kind;

// Labels an account state in failure messages. The switch has no default, so a compiler that warns
// about unhandled enum values can point out a new kind; the empty string after it serves a value
// outside the enum.
std::string name(const AccountState& state) {
    switch (state.kind()) {
    case AccountState::Kind::signedIn:
        return "signed in";
    case AccountState::Kind::unavailable:
        return "unavailable";
    case AccountState::Kind::signedOut:
        return "signed out";
    case AccountState::Kind::loading:
        return "loading";
    }
    return {};
}

// One state of each of the four kinds name() knows. The loops below cover just what is listed, so
// a kind left out here goes untested without any failure.
std::vector<AccountState> everyAccountState() {
    return {AccountState::signedIn(
                AccountProfile{AccountUser{"u1", "ada@example.com", std::nullopt}, AccountAccess{}}),
            AccountState::unavailable("The service is down."), AccountState::signedOut(),
            AccountState::loading()};
}

TEST(SettingsAccountNeedTest, OnlySignedOutNeedsASignIn) {
    // Loading and unavailable must give no need: the user may well be signed in already, and
    // asking for a sign-in would mislead.
    for (const AccountState& state : everyAccountState()) {
        const auto need = settingsAccountNeed(state);
        if (state.kind() == AccountState::Kind::signedOut)
            EXPECT_EQ(need, SettingsAccountNeed::signIn);
        else
            EXPECT_EQ(need, std::nullopt) << name(state);
    }
}

// Every combination of the live inputs: trust, account state and the enabled setting.
TEST(SettingsAppStatusTest, TheRuleOverEveryCombinationOfInputs) {
    // Two trust values, four accounts and two settings make 16 combinations.
    for (const bool trusted : {false, true})
        for (const AccountState& account : everyAccountState())
            for (const bool enabled : {false, true}) {
                const SettingsPermissionsState inputs{trusted, settingsAccountNeed(account)};
                // The order of these branches is the priority. Untrusted, signed out and disabled
                // together give needsAccessibility; once trusted, the same inputs give
                // needsAccount, and only after signing in does paused show. Loading and
                // unavailable accounts fall through to the enabled setting.
                SettingsAppStatus expected = SettingsAppStatus::on();
                if (!trusted)
                    expected = SettingsAppStatus::needsAccessibility(); // wins over a missing account
                else if (account.kind() == AccountState::Kind::signedOut)
                    expected = SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn);
                else if (!enabled)
                    expected = SettingsAppStatus::paused();
                EXPECT_EQ(SettingsAppStatus::of(inputs, enabled), expected)
                    << "trusted " << trusted << ", " << name(account) << ", enabled " << enabled;
            }
}

TEST(SettingsAppStatusTest, EqualityAndHashFollowTheCaseAndTheNeed) {
    const std::vector<SettingsAppStatus> all{SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn),
                                             SettingsAppStatus::on(), SettingsAppStatus::paused(),
                                             SettingsAppStatus::needsAccessibility()};
    // Every ordered pair is compared, each value with itself included, so equality is checked in
    // both directions: true on the diagonal, false elsewhere.
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = 0; b < all.size(); ++b)
            EXPECT_EQ(all[a] == all[b], a == b);
    // Both sets keep all four only if no two values compare equal. Qt's container uses qHash and
    // the standard one std::hash, so each needs its own check.
    EXPECT_EQ(QSet<SettingsAppStatus>(all.begin(), all.end()).size(), 4);
    EXPECT_EQ(std::unordered_set<SettingsAppStatus>(all.begin(), all.end()).size(), 4u);
    // Two separately built equal values must hash alike, which the sets above, holding four
    // different values, can't show.
    EXPECT_EQ(qHash(SettingsAppStatus::paused()), qHash(SettingsAppStatus::paused()));
    EXPECT_EQ(SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn).accountNeed(),
              SettingsAccountNeed::signIn);
    EXPECT_EQ(SettingsAppStatus::on().accountNeed(), std::nullopt);
}

TEST(SettingsAppStatusTest, DetailSentences) {
    struct Case {
        SettingsAppStatus status;
        bool autoSuggest;
        QString sentence;
    };
    // autoSuggest changes the sentence only while the status is on. Paused has a row for each
    // value to pin that its text stays the same.
    const std::vector<Case> cases{
        {SettingsAppStatus::on(), true,
         "Pause while you write in any app and a sharper version appears beside your text."},
        // The review shortcut's label right after "Press ", with no other separator.
        {SettingsAppStatus::on(), false,
         "Press Ctrl+Alt+P while you write in any app and a sharper version appears beside your text."},
        {SettingsAppStatus::paused(), true,
         "Corvelle isn't reading anything. Turn it back on whenever you're ready."},
        {SettingsAppStatus::paused(), false,
         "Corvelle isn't reading anything. Turn it back on whenever you're ready."},
        {SettingsAppStatus::needsAccessibility(), true,
         "Corvelle needs Accessibility access to read the text you're writing and apply your edits."},
        {SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn), false,
         "Sign in to your Corvelle account to get suggestions."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status.detail(c.autoSuggest), c.sentence) << c.sentence.toStdString();
}

TEST(MainWindowSectionTest, RawValuesTitlesAndSymbolsInDeclarationOrder) {
    struct Row {
        MainWindowSection section;
        const char* raw;
        QString title;
        QString symbol;
    };
    const std::vector<Row> rows{
        {MainWindowSection::home, "home", "Home", "house"},
        {MainWindowSection::behavior, "behavior", "Behavior", "slider.horizontal.3"},
        {MainWindowSection::apps, "apps", "Apps", "square.grid.2x2"},
        {MainWindowSection::agents, "agents", "AI Agents", "paperplane"},
        {MainWindowSection::account, "account", "Account", "person.crop.circle"},
        {MainWindowSection::permissions, "permissions", "Permissions", "hand.raised"},
        {MainWindowSection::about, "about", "About", "info.circle"},
    };
    // Fatal on purpose: the loop indexes both lists with k and would read past the end of a
    // shorter one.
    ASSERT_EQ(allMainWindowSections.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        EXPECT_EQ(allMainWindowSections[k], row.section);
        EXPECT_EQ(rawValue(row.section), row.raw);
        // The way back from the raw value must reach the same section, so a raw string can stand
        // for a section without loss.
        EXPECT_EQ(mainWindowSectionFromRawValue(row.raw), row.section);
        EXPECT_EQ(title(row.section), row.title);
        EXPECT_EQ(symbol(row.section), row.symbol);
    }
    // Parsing is exact: a capital, a trailing space, an empty string or an unknown word gives no
    // section instead of a nearby match.
    for (const char* other : {"Home", "", "HOME", "home ", "settings"})
        EXPECT_EQ(mainWindowSectionFromRawValue(other), std::nullopt) << other;
}

TEST(MainWindowRouterTest, StartsOnHomeAndAnnouncesEverySelectionBeforeStoringIt) {
    // Drops the shared router, so the next shared() starts on home whatever an earlier test
    // selected.
    MainWindowRouter::setSharedForTesting(nullptr);
    MainWindowRouter& router = MainWindowRouter::shared();
    EXPECT_EQ(&router, &MainWindowRouter::shared());
    EXPECT_EQ(router.selection(), MainWindowSection::home);

    std::vector<std::pair<MainWindowSection, MainWindowSection>> seen; // announced, stored then
    int willChange = 0;
    QObject::connect(&router, &MainWindowRouter::willChange, [&] { ++willChange; });
    // Reading selection() inside the handler records what is stored at the moment of the
    // announcement.
    QObject::connect(&router, &MainWindowRouter::selectionChanged,
                     [&](MainWindowSection section) { seen.emplace_back(section, router.selection()); });
    router.setSelection(MainWindowSection::account);
    // The same section again is still announced: willChange counts two, and the second pair reads
    // account, account. The first pair reads account, home, because the signal comes before the
    // value is stored.
    router.setSelection(MainWindowSection::account);
    EXPECT_EQ(router.selection(), MainWindowSection::account);
    EXPECT_EQ(willChange, 2);
    const std::vector<std::pair<MainWindowSection, MainWindowSection>> expected{
        {MainWindowSection::account, MainWindowSection::home},
        {MainWindowSection::account, MainWindowSection::account}};
    EXPECT_EQ(seen, expected);
    // The connected lambdas refer to locals of this test, so the router that holds them must not
    // be left for a later one.
    MainWindowRouter::setSharedForTesting(nullptr);
}

} // namespace
} // namespace corvelle
