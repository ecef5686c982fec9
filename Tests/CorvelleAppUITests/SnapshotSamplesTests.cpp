#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAppUI/MainWindow/AgentsSamples.h"
#include "CorvelleAppUI/Onboarding/OnboardingScriptedAgentControl.h"
#include "CorvelleAppUI/Support/AccountSamples.h"
#include "CorvelleAppUI/Support/ScriptedAccountService.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/QtApp.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// What a task gives, once it has given it.
template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
    *into = co_await task;
}
// Starts the task and returns at once, without waiting. The optional is shared with `keep`, which
// goes on running after its own task object is dropped, so a result that arrives later still has
// somewhere to go. A task that throws leaves the optional empty, just like one that is still
// waiting.
template <typename T> std::shared_ptr<std::optional<T>> outcome(QCoro::Task<T> task) {
    auto into = std::make_shared<std::optional<T>>();
    keep(std::move(task), into);
    return into;
}

class SnapshotSamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApp();
        platform.install();
    }
    // Runs before the fixture's members are destroyed, so `platform` is no longer the installed
    // one by the time it goes.
    void TearDown() override { Platform::reset(); }

    ScriptedPlatform platform;
};

TEST_F(SnapshotSamplesTest, MessageLogNewestFirstInMemory) {
    // A fixed moment is handed in, so the ages below can be compared to the second.
    const QDateTime now(QDate(2025, 6, 3), QTime(9, 41), QTimeZone::utc());
    const auto log = AgentsSamples::log(now);
    const QList<AgentMessageRecord>& records = log->records();
    ASSERT_EQ(records.size(), 4);
    // 4 minutes, 26 minutes, 3 hours and 2 days. `secsTo(now)` is positive for a past date, so
    // rising ages mean the newest record comes first.
    const qint64 agesInSeconds[] = {240, 1'560, 10'800, 172'800};
    const AgentTool agents[] = {AgentTool::claudeCode, AgentTool::claudeDesktop, AgentTool::claudeCode,
                                AgentTool::cursor};
    const AgentWire::Outcome outcomes[] = {AgentWire::Outcome::polished, AgentWire::Outcome::sentAsWritten,
                                           AgentWire::Outcome::unchanged, AgentWire::Outcome::sentAsWritten};
    QSet<QUuid> ids;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(records[k].date.secsTo(now), agesInSeconds[k]) << k;
        EXPECT_EQ(records[k].agent, agents[k]) << k;
        EXPECT_EQ(records[k].outcome, outcomes[k]) << k;
        ids.insert(records[k].id);
    }
    // A set drops duplicates, so four entries mean that no two records share an id.
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(records[3].original.size(), 42);
    EXPECT_EQ(records[0].sent,
              "Hi team, I pushed the fix for the login bug. Let me know if you still see it.");
    EXPECT_EQ(records[1].reason, "The rewrite lost a link, mention or code block.");
    EXPECT_FALSE(records[2].reason);
    // Two logs share nothing.
    EXPECT_NE(AgentsSamples::log(now)->records()[0].id, records[0].id);
}

TEST_F(SnapshotSamplesTest, ToolStates) {
    const AgentsSamples::ToolStates& tools = AgentsSamples::tools();
    ASSERT_EQ(tools.size(), 4u);
    // `std::get` throws when the variant holds another state, so this line also checks that Cursor
    // is ready.
    const auto& cursor = std::get<AgentToolState::Ready>(tools.at(AgentTool::cursor).value);
    EXPECT_TRUE(cursor.isOn);
    const std::vector<ConfiguredServer> servers = {
        {"gmail", ConnectorCatalog::gmail(), ServerCoverage::remoteUnsupported, true},
        {"slack", ConnectorCatalog::slack(), ServerCoverage::polished, false},
        {"team-discord", ConnectorCatalog::discord(), ServerCoverage::polished, false},
    };
    // Vectors compare element by element, so the order of the servers counts as well.
    EXPECT_EQ(cursor.servers, servers);
    const auto& desktop = std::get<AgentToolState::Unreadable>(tools.at(AgentTool::claudeDesktop).value);
    EXPECT_EQ(desktop.reason, "The file isn't valid JSON (line 14).");
    EXPECT_EQ(tools.at(AgentTool::vsCode), AgentToolState::ready(false, {}));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(AgentsSamples::notFound(),
              (AgentsSamples::ToolStates{{AgentTool::claudeCode, AgentToolState::ready(false, {})}}));
}

TEST_F(SnapshotSamplesTest, AccountModelsStayAsMadeOverTheirProfile) {
    const auto signedOut = AccountSamples::model(AccountState::signedOut(), false);
    EXPECT_EQ(signedOut->state(), AccountState::signedOut());
    EXPECT_FALSE(signedOut->createdAccount());

    // Differs from the sample in id and name, so the checks below can tell which profile a model
    // ended up with.
    AccountProfile other = AccountSamples::profile();
    other.user.id = "usr_other";
    other.user.name = "Ines Park";
    const auto signedIn = AccountSamples::model(AccountState::signedIn(other), true);
    EXPECT_EQ(signedIn->state(), AccountState::signedIn(other));
    EXPECT_TRUE(signedIn->createdAccount());

    // The models reach their scripted services only when asked: a sign-in hands out the sample
    // profile to the model made signed out; a refresh the other profile to the other one.
    auto signIn = outcome([](AccountModel& model) -> QCoro::Task<bool> {
        // The model comes in as a parameter and not as a capture: the lambda object is gone at the
        // end of the statement while its coroutine still waits, and a capture would go with it.
        // The bool is there only to give `outcome` a value to store; true means the awaited call
        // has returned.
        co_await model.signIn(SignInMethod::web);
        co_return true;
    }(*signedOut));
    EXPECT_EQ(signedOut->state(), AccountState::signedOut());
    // Nothing else moves this clock, so the sign-in stays pending until here and has finished when
    // `advance` returns.
    platform.clock().advance(900ms);
    ASSERT_TRUE(signIn->has_value());
    EXPECT_EQ(signedOut->state(), AccountState::signedIn(AccountSamples::profile()));
    auto reloaded = outcome([](AccountModel& model) -> QCoro::Task<bool> {
        co_await model.refresh();
        co_return true;
    }(*signedIn));
    // No clock step comes before this check: unlike a sign-in, a refresh is answered at once.
    ASSERT_TRUE(reloaded->has_value());
    EXPECT_EQ(signedIn->state(), AccountState::signedIn(other));

    const AccountProfile sample = AccountSamples::profile();
    EXPECT_EQ(sample.user.id, "usr_sample");
    EXPECT_EQ(sample.user.name, "Emil Sandoe");
    EXPECT_FALSE(sample.access.team);
}

TEST_F(SnapshotSamplesTest, ScriptedServiceAnswersAtOnceAndSignsInAfterItsWait) {
    ScriptedAccountService service(AccountSamples::profile());
    EXPECT_TRUE(service.events()->isFinished());
    QObject context;
    bool heard = false, ended = false;
    // No event loop runs between this call and the checks, so the end has to be reported from
    // within `listen` itself.
    service.events()->listen(
        &context, [&](const AccountEvent&) { heard = true; }, [&] { ended = true; });
    EXPECT_FALSE(heard);
    EXPECT_TRUE(ended);
    // Compared as an optional, so a task that has not finished fails the check and no empty
    // optional is read.
    EXPECT_EQ(*outcome(service.hasSession()), std::optional<bool>(true));
    EXPECT_EQ(*outcome(service.profile()), std::optional<AccountProfile>(AccountSamples::profile()));

    const auto signIn = outcome(service.signIn(SignInMethod::apple));
    // 899 ms and then 1 ms more close in on the 900 ms wait from both sides.
    platform.clock().advance(899ms);
    EXPECT_FALSE(signIn->has_value());
    platform.clock().advance(1ms);
    EXPECT_EQ(*signIn, std::optional<SignInOutcome>(SignInOutcome::existingAccount));
}

// The onboarding scenes' switch: three ready tools off, Claude Desktop missing; switching changes
// only the on value, a scripted failure throws its text and changes nothing, and every sample is
// a control of its own.
TEST_F(SnapshotSamplesTest, OnboardingControlSwitchesReadyToolsAndThrowsItsScriptedFailures) {
    const auto sample = OnboardingScriptedAgentControl::sample();
    EXPECT_EQ(sample->state(AgentTool::claudeDesktop), AgentToolState::notInstalled());
    EXPECT_EQ(OnboardingScriptedAgentControl().state(AgentTool::cursor), AgentToolState::notInstalled());
    const AgentToolState cursor = sample->state(AgentTool::cursor);
    // Refers into `cursor`, a local copy taken before the switch, so the later comparison is
    // against the old list.
    const auto& servers = std::get<AgentToolState::Ready>(cursor.value).servers;
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].name, "slack");
    EXPECT_EQ(servers[1].name, "gmail");
    EXPECT_FALSE(std::get<AgentToolState::Ready>(cursor.value).isOn);

    sample->setOn(true, AgentTool::cursor);
    const auto on = std::get<AgentToolState::Ready>(sample->state(AgentTool::cursor).value);
    EXPECT_TRUE(on.isOn);
    EXPECT_EQ(on.servers, servers) << "coverage is not touched";
    EXPECT_FALSE(std::get<AgentToolState::Ready>(
                     OnboardingScriptedAgentControl::sample()->state(AgentTool::cursor).value)
                     .isOn)
        << "another sample is another control";
    // Switching a tool that is not installed neither throws nor makes it ready.
    sample->setOn(true, AgentTool::claudeDesktop);
    EXPECT_EQ(sample->state(AgentTool::claudeDesktop), AgentToolState::notInstalled());

    sample->failures[AgentTool::vsCode] = QStringLiteral("Couldn’t save VS Code’s settings.");
    try {
        sample->setOn(true, AgentTool::vsCode);
        // Reached only if `setOn` returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no failure thrown";
    } catch (const OnboardingScriptedAgentControl::Failure& failure) {
        EXPECT_EQ(failure.errorDescription, QStringLiteral("Couldn’t save VS Code’s settings."));
        // The text has typographic apostrophes, so `what()` has to be read as UTF-8 to match.
        EXPECT_EQ(QString::fromUtf8(failure.what()), QStringLiteral("Couldn’t save VS Code’s settings."));
    }
    // The failed switch leaves the tool ready and still off.
    EXPECT_EQ(sample->state(AgentTool::vsCode), AgentToolState::ready(false, {}));
}

} // namespace
} // namespace corvelle
