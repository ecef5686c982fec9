/*
 * Tests how SessionManager hands out access tokens, shares one refresh among its waiters and ends
 * or replaces sessions. The fixture swaps in an in-memory secret store, a settable clock and a
 * refresh exchange made of Deferred results, so a test asks for a token, looks at what is pending
 * and then resolves or fails it by index. Outcomes are read straight after that, with no event
 * loop in between, so waiters have to be woken inside the resolve, fail or cancel call. Account
 * events are collected to see when a session is announced as gone.
 */
#include "CorvelleEngine/API/APIFailure.h"
#include "CorvelleEngine/API/SessionManager.h"
#include "CorvelleShared/Account/AccountService.h"
#include "Support/Deferred.h"
#include "Support/EventLoop.h"
#include "Support/MemorySessionTokens.h"
#include "Support/QtApp.h"
#include "Support/TaskProbe.h"

#include <deque>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::Deferred;
using testing::Outcome;
using testing::watch;

APISession session(const QString& name, const QDateTime& expiresAt) {
    return APISession{"session-" + name, "access-" + name, expiresAt, false};
}

class SessionManagerTest : public ::testing::Test {
protected:
    SessionManagerTest() {
        QObject::connect(&events, &AccountEventStream::received,
                         [this](const AccountEvent& e) { announced.append(e); });
    }
    ~SessionManagerTest() override {
        // No refresh may stay suspended past the test.
        for (auto& refresh : refreshes)
            if (!refresh.isSettled())
                refresh.fail(APIFailure::network("test ended"));
    }

    // The refresh exchange, answered by the test.
    QCoro::Task<APISession> refresh(QString sessionToken) {
        refreshedWith.push_back(sessionToken);
        co_return co_await refreshes.emplace_back();
    }

    testing::GuiAppFirst app;
    const QDateTime now = QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);
    QDateTime clock = now;
    std::shared_ptr<testing::MemorySessionTokens> tokens = std::make_shared<testing::MemorySessionTokens>();
    AccountEventStream events;
    QList<AccountEvent> announced;
    // A deque keeps references to its elements valid when emplace_back adds more, so a coroutine
    // suspended on one Deferred is not disturbed by the next refresh.
    std::deque<Deferred<APISession>> refreshes;
    std::vector<QString> refreshedWith;
    // Declared after tokens, clock and events because it is built from them; as the last member it
    // is also released before them.
    std::shared_ptr<SessionManager> sessions = std::make_shared<SessionManager>(
        tokens, [this](QString token) { return refresh(std::move(token)); }, [this] { return clock; },
        &events);

    // Asks as a request would: a usable current token gives a finished outcome at once, otherwise
    // the outcome follows the refresh.
    std::shared_ptr<Outcome<QString>> accessToken() {
        if (auto current = sessions->currentToken())
            return std::make_shared<Outcome<QString>>(Outcome<QString>{true, *current, nullptr});
        return watch(sessions->refreshed());
    }
};

TEST_F(SessionManagerTest, AnAccessTokenCountsAsExpiredAMinuteEarly) {
    // 61 s is just outside the one-minute margin. Moving the clock on by 2 s leaves 59 s, so the
    // token counts as expired while the stored session token stays.
    QCoro::waitFor(sessions->begin(session("a", now.addSecs(61))));
    EXPECT_EQ(sessions->currentToken(), "access-a");
    EXPECT_EQ(sessions->currentToken("access-a"), std::nullopt)
        << "a rejected token is never handed out again";
    clock = now.addSecs(2);
    EXPECT_EQ(sessions->currentToken(), std::nullopt);
    EXPECT_EQ(tokens->token, "session-a");
}

TEST_F(SessionManagerTest, TenWaitersShareOneRefresh) {
    tokens->token = "session-old";
    std::vector<std::shared_ptr<Outcome<QString>>> waiting;
    for (int i = 0; i < 10; ++i)
        waiting.push_back(accessToken());
    // The first call starts the refresh with the stored session token; the other nine join it.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshedWith, std::vector<QString>{"session-old"});
    refreshes[0].resolve(session("new", now.addSecs(3600)));
    for (const auto& outcome : waiting)
        EXPECT_EQ(outcome->value, "access-new");
    EXPECT_EQ(tokens->token, "session-new");
    EXPECT_EQ(sessions->currentToken(), "access-new");
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(SessionManagerTest, WithoutAStoredTokenTheSessionIsAnnouncedGone) {
    const auto outcome = accessToken();
    EXPECT_EQ(outcome->errorAs<APIFailure>(), APIFailure::signedOut());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(announced, QList<AccountEvent>{AccountEvent::signedOut()});
}

TEST_F(SessionManagerTest, ARejectedRefreshEndsTheSessionForEveryWaiter) {
    tokens->token = "session-old";
    auto first = accessToken();
    auto second = accessToken();
    // An unauthorized answer means the session is gone, so the stored token is removed and both
    // waiters get signedOut rather than the service's own error.
    refreshes[0].fail(APIFailure::api(APIErrorCode::unauthorized, "Gone."));
    EXPECT_EQ(first->errorAs<APIFailure>(), APIFailure::signedOut());
    EXPECT_EQ(second->errorAs<APIFailure>(), APIFailure::signedOut());
    EXPECT_EQ(tokens->token, std::nullopt);
    EXPECT_EQ(announced, QList<AccountEvent>{AccountEvent::signedOut()});
}

TEST_F(SessionManagerTest, OtherRefreshFailuresKeepTheSession) {
    tokens->token = "session-old";
    auto first = accessToken();
    // A network failure says nothing about the session, so the waiter gets the failure itself and
    // the stored token stays for the next try.
    refreshes[0].fail(APIFailure::network("offline"));
    EXPECT_EQ(first->errorAs<APIFailure>(), APIFailure::network("offline"));
    EXPECT_EQ(tokens->token, "session-old");
    auto again = accessToken();
    ASSERT_EQ(refreshes.size(), 2u) << "the next request refreshes again";
    refreshes[1].resolve(session("new", now.addSecs(3600)));
    EXPECT_EQ(again->value, "access-new");
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(SessionManagerTest, SigningOutDuringARefreshDropsItsAnswer) {
    tokens->token = "session-old";
    auto waiting = accessToken();
    // The exchange is still open at the sign-out; its answer arrives afterwards and must not bring
    // the session back.
    sessions->end();
    refreshes[0].resolve(session("late", now.addSecs(3600)));
    EXPECT_EQ(waiting->errorAs<APIFailure>(), APIFailure::signedOut());
    EXPECT_EQ(tokens->token, std::nullopt) << "the late session token is not stored";
    EXPECT_EQ(sessions->currentToken(), std::nullopt);
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(SessionManagerTest, SigningInAgainDuringARefreshGivesTheWaitersTheNewSession) {
    tokens->token = "session-old";
    auto waiting = accessToken();
    // begin replaces the session while the old refresh is still out. The late answer is dropped,
    // but the waiter gets the new session's token rather than an error.
    QCoro::waitFor(sessions->begin(session("fresh", now.addSecs(3600))));
    refreshes[0].resolve(session("late", now.addSecs(3600)));
    EXPECT_EQ(waiting->value, "access-fresh");
    EXPECT_EQ(tokens->token, "session-fresh");
}

TEST_F(SessionManagerTest, ACancelledWaiterLeavesTheRefreshRunning) {
    tokens->token = "session-old";
    CancellationToken cancel;
    auto cancelled = watch(sessions->refreshed(cancel));
    auto other = accessToken();
    // Cancelling settles this waiter alone; the exchange is shared and goes on for the other.
    cancel.cancel();
    EXPECT_TRUE(cancelled->errorAs<RequestCancelled>());
    EXPECT_FALSE(other->done);
    refreshes[0].resolve(session("new", now.addSecs(3600)));
    EXPECT_EQ(other->value, "access-new");
    EXPECT_EQ(sessions->currentToken(), "access-new") << "the refresh stored its result";
}

// Waits for a refreshed token, then cancels another request: what a caller woken first may do.
QCoro::Task<QString> refreshThenCancel(std::shared_ptr<SessionManager> sessions, CancellationToken other) {
    auto refreshed = sessions->refreshed();
    QString token = co_await refreshed;
    other.cancel();
    co_return token;
}

TEST_F(SessionManagerTest, AWaiterWokenFirstMayCancelTheOnesAfterIt) {
    tokens->token = "session-old";
    CancellationToken second;
    // Waits first, so it is woken first and cancels the second waiter while the others are still
    // to be woken; the third must be reached all the same.
    auto first = watch(refreshThenCancel(sessions, second));
    auto cancelled = watch(sessions->refreshed(second));
    auto third = accessToken();
    refreshes.at(0).resolve(session("new", now.addSecs(3600)));
    EXPECT_EQ(first->value, "access-new");
    EXPECT_TRUE(cancelled->errorAs<RequestCancelled>());
    EXPECT_EQ(third->value, "access-new") << "the waiters after the cancelled one are still woken";
}

TEST_F(SessionManagerTest, ARefreshedSessionTheSecretStoreCannotKeepIsNotUsed) {
    tokens->token = "session-old";
    // The exchange succeeds but the save fails, so the waiter fails too and the old session token
    // stays stored.
    tokens->failSaves = true;
    auto waiting = accessToken();
    refreshes[0].resolve(session("new", now.addSecs(3600)));
    EXPECT_EQ(waiting->errorAs<APIFailure>(),
              APIFailure::badResponse("the keyring did not save the session"));
    EXPECT_EQ(sessions->currentToken(), std::nullopt) << "nothing runs on a session a restart would not have";
    EXPECT_EQ(tokens->token, "session-old");
    // Once the store works again, the next request refreshes and goes on.
    tokens->failSaves = false;
    auto again = accessToken();
    ASSERT_EQ(refreshes.size(), 2u);
    refreshes[1].resolve(session("newer", now.addSecs(3600)));
    EXPECT_EQ(again->value, "access-newer");
    EXPECT_EQ(tokens->token, "session-newer");
}

// The secret store answers in its own time; whatever happens meanwhile wins over its late answer.
TEST_F(SessionManagerTest, ASignOutWhileTheSecretStoreSavesWins) {
    tokens->holdSaves = true;
    const auto begun = testing::probe(sessions->begin(session("a", now.addSecs(3600))));
    EXPECT_FALSE(begun->finished);
    // The save is held, so begin is still suspended here. The sign-out comes before the answer,
    // and the later success must not start the session.
    sessions->end();
    tokens->heldSaves.at(0).resolve(true);
    EXPECT_TRUE(begun->finished);
    EXPECT_EQ(sessions->currentToken(), std::nullopt) << "no session runs after the sign-out";

    // The same for the save of a refreshed session.
    tokens->token = "session-old";
    auto waiting = accessToken();
    refreshes.at(0).resolve(session("new", now.addSecs(3600)));
    // Held saves are counted over the whole test: index 0 was the sign-in, index 1 is the
    // refreshed session.
    ASSERT_EQ(tokens->heldSaves.size(), 2u);
    sessions->end();
    tokens->heldSaves.at(1).resolve(true);
    EXPECT_EQ(sessions->currentToken(), std::nullopt);
    EXPECT_EQ(waiting->errorAs<APIFailure>(), APIFailure::signedOut()) << "no request goes out signed out";
    EXPECT_EQ(tokens->token, std::nullopt);
}

TEST_F(SessionManagerTest, SignInThatCannotBeSavedStartsNoSession) {
    tokens->failSaves = true;
    // begin finishes with an error and leaves no current token, the same rule as for a refreshed
    // session.
    const auto begun = testing::probe(sessions->begin(session("a", now.addSecs(3600))));
    ASSERT_TRUE(begun->finished);
    EXPECT_EQ(begun->errorAs<APIFailure>(), APIFailure::badResponse("the keyring did not save the session"));
    EXPECT_EQ(sessions->currentToken(), std::nullopt);
}

} // namespace
} // namespace corvelle
