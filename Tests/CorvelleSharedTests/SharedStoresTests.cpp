/*
 * Runs the stores that the program shares and checks two things: where a shared instance comes
 * from, and in what order an assignment is announced and stored. The fixture installs a scripted
 * platform and drops the shared instances around each of its tests, so `shared()` makes new ones
 * from that platform. One template helper then drives the same announcement check through seven
 * different stores, each built directly rather than through `shared()`. The last two tests cover
 * an assignment made from inside a notification, with the assertion on and with it off.
 */
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "Support/QtApp.h"
#include "Support/ScriptedAccountService.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace corvelle {
namespace {

// The platform is a member, so it exists before `SetUp` installs it and is still alive while
// `TearDown` drops the stores made from it.
class SharedStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApp();
        platform.install();
        // An instance left over from earlier would still be tied to another platform. Dropping it
        // makes the next `shared()` call build one from the platform just installed.
        resetStores();
    }
    void TearDown() override {
        // Stores go before the platform, so no shared store outlives the platform it was made
        // from.
        resetStores();
        Platform::reset();
    }
    static void resetStores() {
        AppSettings::setSharedForTesting(nullptr);
        UsageStats::setSharedForTesting(nullptr);
        SuggestionStore::setSharedForTesting(nullptr);
        AgentReviewStore::setSharedForTesting(nullptr);
    }

    ScriptedPlatform platform;
};

// The write goes through the shared settings and is read back from the scripted platform's own
// defaults, which shows that the store was built on them. The address comparison shows that a
// second call returns the same instance.
TEST_F(SharedStoresTest, StoresAreMadeFromTheInstalledPlatform) {
    AppSettings::shared().setIsEnabled(false);
    EXPECT_EQ(platform.defaults().object("isEnabled"), QVariant(false));
    EXPECT_EQ(&AppSettings::shared(), &AppSettings::shared());
}

TEST_F(SharedStoresTest, ATestStartsFromAFreshInstance) {
    SuggestionStore::shared().setIsCardOpen(true);
    // Passing null drops the instance. The open card was state of the old one, so the store made
    // by the next `shared()` call starts closed.
    SuggestionStore::setSharedForTesting(nullptr);
    EXPECT_FALSE(SuggestionStore::shared().isCardOpen());

    auto injected = std::make_unique<SuggestionStore>();
    // The raw pointer is taken before the move, because `injected` is null afterwards.
    SuggestionStore* expected = injected.get();
    SuggestionStore::setSharedForTesting(std::move(injected));
    EXPECT_EQ(&SuggestionStore::shared(), expected);
}

// One assignment as its observers see it: willChange first, then the property's signal carrying
// the new value while the getter still answers the old one; afterwards the getter answers the new.
template <class Store, class T, class... Args>
void expectAnnouncedBeforeStored(const char* what, Store& store, void (Store::*signal)(Args...),
                                 std::function<T()> get, const T& next, const std::function<void()>& assign) {
    // Names the store in each failure message, since all stores run through the same lines below.
    SCOPED_TRACE(what);
    const T before = get();
    // With equal values the observer could not tell the new value from the old one, so callers
    // must pass a `next` that differs from the store's current value.
    ASSERT_FALSE(before == next);
    std::vector<std::string> events;
    auto will = QObject::connect(&store, &Store::willChange, [&] { events.push_back("willChange"); });
    auto changed = QObject::connect(&store, signal, [&](Args... args) {
        // Picks the first signal argument however many the signal has. A signal without arguments
        // does not compile here.
        const auto& sent = std::get<0>(std::forward_as_tuple(args...));
        events.push_back(std::string("new value sent: ") + (sent == next ? "yes" : "no") +
                         ", getter still old: " + (get() == before ? "yes" : "no"));
    });
    assign();
    // Both lambdas hold references to locals of this function, while the store lives on and may
    // change again, as `reviews` does in `choose` below. A connection left in place would then
    // write to a dead vector.
    QObject::disconnect(will);
    QObject::disconnect(changed);
    // Comparing the whole list also fixes the count: one assignment gives exactly one `willChange`
    // and one property signal.
    EXPECT_EQ(events, (std::vector<std::string>{"willChange", "new value sent: yes, getter still old: yes"}));
    EXPECT_TRUE(get() == next);
}

// Each `next` value is chosen to differ from what a new store holds: settings start enabled, so
// `false` is assigned, and the shown count starts at 0, so a single `recordShown` gives 1.
TEST(SharedStores, EveryStoreAnnouncesAnAssignmentBeforeStoringIt) {
    testing::ensureGuiApp();
    ScriptedPlatform platform;

    AppSettings settings(platform.defaults());
    expectAnnouncedBeforeStored<AppSettings, bool>(
        "settings", settings, &AppSettings::isEnabledChanged, [&] { return settings.isEnabled(); }, false,
        [&] { settings.setIsEnabled(false); });

    UsageStats stats(platform.defaults(), platform.services().calendar);
    expectAnnouncedBeforeStored<UsageStats, qint64>(
        "statistics", stats, &UsageStats::suggestionsShownChanged, [&] { return stats.suggestionsShown(); },
        1, [&] { stats.recordShown(); });

    SuggestionStore suggestions;
    expectAnnouncedBeforeStored<SuggestionStore, bool>(
        "suggestions", suggestions, &SuggestionStore::isCardOpenChanged,
        [&] { return suggestions.isCardOpen(); }, true, [&] { suggestions.setIsCardOpen(true); });

    AgentReviewStore reviews(platform.clock());
    const AgentReview review{QUuid::createUuid(), AgentTool::cursor, "Slack", "a", "b", "", QDateTime()};
    expectAnnouncedBeforeStored<AgentReviewStore, QList<AgentReview>>(
        "reviews", reviews, &AgentReviewStore::queueChanged, [&] { return reviews.queue(); }, {review},
        [&] { reviews.present(review); });
    reviews.choose(AgentReviewChoice::original, review.id);

    AgentMessageLog log(std::nullopt);
    const AgentMessageRecord record{QUuid::createUuid(),
                                    QDateTime::currentDateTimeUtc(),
                                    AgentTool::cursor,
                                    "Slack",
                                    "send",
                                    "a",
                                    "b",
                                    AgentWire::Outcome::polished,
                                    std::nullopt};
    expectAnnouncedBeforeStored<AgentMessageLog, QList<AgentMessageRecord>>(
        "message log", log, &AgentMessageLog::recordsChanged, [&] { return log.records(); }, {record},
        [&] { log.record(record); });

    AgentToolsReports reports;
    const AgentWire::ToolsReport report{AgentTool::cursor, "Slack", "slack", {"send"}};
    expectAnnouncedBeforeStored<AgentToolsReports, AgentToolsReports::Reports>(
        "tool reports", reports, &AgentToolsReports::reportsChanged, [&] { return reports.reports(); },
        {{"cursor/Slack", report}}, [&] { reports.record(report); });

    auto service = std::make_shared<testing::ScriptedAccountService>();
    service->session = true;
    AccountModel account(service, AccountState::signedOut());
    account.start(service); // loading, with a reload waiting
    const AccountProfile ann{{"id-ann", "ann@example.com", "Ann"}, {}};
    // The signed-in state is brought by the `loaded` event on the service's stream, while the
    // reload begun by `start` is still unanswered.
    expectAnnouncedBeforeStored<AccountModel, AccountState>(
        "account", account, &AccountModel::stateChanged, [&] { return account.state(); },
        AccountState::signedIn(ann), [&] { service->stream.yield(AccountEvent::loaded(ann)); });
    service->failUnanswered();

    AppUpdates updates;
    expectAnnouncedBeforeStored<AppUpdates, std::optional<QString>>(
        "updates", updates, &AppUpdates::waitingVersionChanged, [&] { return updates.waitingVersion(); },
        QString("2.0"), [&] { updates.setWaitingVersion("2.0"); });
}

TEST(PublishedProperty, AnAssignmentFromInsideItsOwnNotificationFailsAnAssertion) {
    // The threadsafe style runs the test again in a fresh child process instead of continuing in a
    // plain fork, which matters once a library has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MemoryUserDefaults defaults;
            AppSettings settings(defaults);
            QObject::connect(&settings, &AppSettings::isEnabledChanged, [&](bool on) {
                // Only the change to off is answered. Without this condition the observer would
                // answer its own assignment as well.
                if (!on)
                    settings.setIsEnabled(true);
            });
            settings.setIsEnabled(false);
        },
        "own change notification");
}

// Where assertions are off, the nested assignment follows the running one: the value observers
// saw last is the one stored and written, instead of the outer, older one.
TEST(PublishedProperty, WithoutAssertionsANestedAssignmentIsMadeAfterTheRunningOne) {
    // The switch is global to the process, so the destructor turns it back on however the test is
    // left; later death tests rely on it. Declared first, `off` is destroyed last, after the
    // settings.
    struct AssertionsOff {
        AssertionsOff() { published::nestedAssignmentAsserts() = false; }
        ~AssertionsOff() { published::nestedAssignmentAsserts() = true; }
    } off;
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    QList<bool> first, second;
    QObject::connect(&settings, &AppSettings::isEnabledChanged, [&](bool on) {
        first << on;
        if (!on)
            settings.setIsEnabled(true); // "never off" rule of some view
    });
    QObject::connect(&settings, &AppSettings::isEnabledChanged, [&](bool on) { second << on; });
    settings.setIsEnabled(false);
    // Both observers see false and then true. Were the nested assignment made at once, the second
    // observer would hear true before false, and the outer false would be stored last.
    EXPECT_EQ(first, QList<bool>({false, true}));
    EXPECT_EQ(second, QList<bool>({false, true}));
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_EQ(defaults.object("isEnabled"), QVariant(true));
}

} // namespace
} // namespace corvelle
