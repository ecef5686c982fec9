/*
 * Tests the queue of reviews that wait for a person's choice. Presenting a review suspends the
 * calling coroutine until a choice arrives, the deadline passes or the store is destroyed, and
 * each path must resume it exactly once. Time is simulated: a wall-clock function turns the
 * deadline into a delay, and a manual clock counts that delay down. Observers are told of a queue
 * change before it is stored, so several tests call back into the store from inside the signal.
 */
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "Support/QtApp.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// What the default clock function of `present` returns. A review made without a deadline of its
// own thus has exactly 30 s on the manual clock.
const QDateTime wallStart = QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());

AgentReview review(const char* name, QDateTime deadline = wallStart.addSecs(30)) {
    return AgentReview{QUuid::createUuid(),         AgentTool::cursor, "Slack", QString("original ") + name,
                       QString("polished ") + name, "shorter",         deadline};
}

// A presenting caller: records every choice it is resumed with (there must be exactly one).
struct Caller {
    std::vector<AgentReviewChoice> choices;
};

// A QCoro task starts running when called, so the review is normally queued by the time this
// returns, and it goes on although the tests drop the task. `caller` is held by reference across
// the suspension and has to outlive it.
QCoro::Task<> present(
    AgentReviewStore& store, AgentReview r, Caller& caller,
    std::function<QDateTime()> now = [] { return wallStart; }) {
    caller.choices.push_back(co_await store.present(std::move(r), std::move(now)));
}

class AgentReviewStoreTest : public ::testing::Test {
protected:
    AgentReviewStoreTest() {
        // Connected before any review is presented, so both vectors cover a test from its start.
        // One takes the announced size, the other what the store itself answers during the signal.
        QObject::connect(&store, &AgentReviewStore::queueChanged, [this](const QList<AgentReview>& queue) {
            sizes.push_back(queue.size());
            heldWhileNotified.push_back(store.queue().size());
        });
    }
    // Declared before the store, which keeps using it: members are destroyed in reverse order, so
    // the clock outlives the store.
    ManualClock clock;
    AgentReviewStore store{clock};
    std::vector<qsizetype> sizes;
    std::vector<qsizetype> heldWhileNotified;
};

using Choices = std::vector<AgentReviewChoice>;

TEST_F(AgentReviewStoreTest, AChoiceResumesTheCallerOnceAndTheDeadlineThenDoesNothing) {
    const auto a = review("a");
    Caller caller;
    present(store, a, caller);
    EXPECT_TRUE(caller.choices.empty());
    EXPECT_EQ(store.current(), a);
    EXPECT_EQ(store.current()->diff().size(), 3);

    clock.advance(29s);
    // The caller resumes inside `choose`, which is why the next line can check the result without
    // running an event loop.
    store.choose(AgentReviewChoice::original, a.id);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::original});
    EXPECT_EQ(store.current(), std::nullopt);

    // The review is already resolved, so neither a second choice nor the passing of its deadline
    // may reach the caller again.
    store.choose(AgentReviewChoice::polished, a.id);
    clock.advance(60s);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::original});
    EXPECT_EQ(sizes, (std::vector<qsizetype>{1, 0}));
    // While the size 1 is announced the store still holds nothing, and while 0 is announced it
    // still holds one.
    EXPECT_EQ(heldWhileNotified, (std::vector<qsizetype>{0, 1}))
        << "observers hear of a change before it is stored";
    EXPECT_EQ(clock.pendingCount(), 0u) << "the timer is cancelled once the caller resumes";
}

TEST_F(AgentReviewStoreTest, TheDeadlineResolvesWithTimedOutAndALaterChoiceChangesNothing) {
    const auto a = review("a");
    Caller caller;
    present(store, a, caller);
    // One millisecond short of the 30 s nothing happens; the next millisecond reaches the deadline
    // exactly, and that already counts.
    clock.advance(29999ms);
    EXPECT_TRUE(caller.choices.empty());
    clock.advance(1ms);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_TRUE(store.queue().isEmpty());

    store.choose(AgentReviewChoice::polished, a.id);
    store.choose(AgentReviewChoice::polished, QUuid::createUuid());
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_EQ(sizes, (std::vector<qsizetype>{1, 0}));
}

TEST_F(AgentReviewStoreTest, APassedDeadlineQueuesAndTimesOutAsSoonAsTheLoopIsFree) {
    Caller caller;
    // Five seconds late gives a negative delay. The review is still queued and announced, and the
    // caller is not resumed within `present` itself but when the clock next runs, even by 0 ms.
    present(store, review("late", wallStart.addSecs(-5)), caller);
    EXPECT_EQ(sizes, std::vector<qsizetype>{1});
    EXPECT_TRUE(caller.choices.empty());
    clock.advance(0ms);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_EQ(sizes, (std::vector<qsizetype>{1, 0}));

    // An unreadable deadline counts as passed too.
    Caller other;
    present(store, review("invalid", QDateTime()), other);
    clock.advance(0ms);
    EXPECT_EQ(other.choices, Choices{AgentReviewChoice::timedOut});
}

TEST_F(AgentReviewStoreTest, ChoosingALaterReviewLeavesTheFirstCurrent) {
    const auto a = review("a"), b = review("b", wallStart.addSecs(40));
    Caller callerA, callerB;
    present(store, a, callerA);
    present(store, b, callerB);
    EXPECT_EQ(store.current(), a);
    store.choose(AgentReviewChoice::polished, b.id);
    EXPECT_EQ(callerB.choices, Choices{AgentReviewChoice::polished});
    EXPECT_TRUE(callerA.choices.empty());
    EXPECT_EQ(store.queue(), QList<AgentReview>{a});
    // Reaches a's deadline at 30 s but not the 40 s of b, whose caller already has its answer.
    clock.advance(30s);
    EXPECT_EQ(callerA.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_EQ(callerB.choices, Choices{AgentReviewChoice::polished});
}

TEST_F(AgentReviewStoreTest, TheDelayComesFromTheClockFunctionReadOnce) {
    int reads = 0;
    // The wall clock says 10 s before the deadline, and later readings would say otherwise.
    auto now = [&] { return wallStart.addSecs(20 + 1000 * reads++); };
    Caller caller;
    present(store, review("a"), caller, now);
    EXPECT_EQ(reads, 1);
    clock.advance(9s);
    EXPECT_TRUE(caller.choices.empty());
    clock.advance(1s);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_EQ(reads, 1);
}

TEST_F(AgentReviewStoreTest, AChoiceMadeWhileTheReviewIsBeingQueuedStillResumesOnce) {
    const auto a = review("a");
    // The signal comes before the review is stored, so this choice names a review the queue does
    // not hold yet. It must not be lost, or the caller would wait for the deadline. The check for
    // an empty queue keeps the handler from answering again on removal.
    auto connection =
        QObject::connect(&store, &AgentReviewStore::queueChanged, [&](const QList<AgentReview>& q) {
            if (!q.isEmpty())
                store.choose(AgentReviewChoice::polished, a.id);
        });
    Caller caller;
    present(store, a, caller);
    QObject::disconnect(connection);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::polished});
    EXPECT_TRUE(store.queue().isEmpty());
    EXPECT_EQ(sizes.back(), 0);
    clock.advance(60s);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::polished});
}

TEST_F(AgentReviewStoreTest, AChoiceForAnotherReviewMadeWhileOneIsQueuedLeavesNoOrphan) {
    const auto a = review("a"), b = review("b");
    Caller callerA, callerB;
    present(store, a, callerA);
    // The panel answers the review it shows as soon as it hears of the next one.
    auto connection =
        QObject::connect(&store, &AgentReviewStore::queueChanged, [&](const QList<AgentReview>& q) {
            // The size is 2 just while b is announced and not yet stored, so a is resolved in the
            // middle of b's insertion.
            if (q.size() == 2)
                store.choose(AgentReviewChoice::polished, a.id);
        });
    present(store, b, callerB);
    QObject::disconnect(connection);
    EXPECT_EQ(callerA.choices, Choices{AgentReviewChoice::polished});
    // Storing the two-element list computed before the signal would bring a back with no caller
    // waiting for it.
    EXPECT_EQ(store.queue(), QList<AgentReview>{b}) << "a resolved review stays out of the queue";
    // a alone, then both, then b alone; no empty queue is announced in between.
    EXPECT_EQ(sizes, (std::vector<qsizetype>{1, 2, 1}));
    clock.advance(30s);
    EXPECT_EQ(callerB.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_TRUE(store.queue().isEmpty());
}

TEST_F(AgentReviewStoreTest, APresentationFromAnotherThreadIsHandledOnTheStoresThread) {
    testing::ensureGuiApp();
    const auto a = review("a");
    std::vector<bool> notifiedOnStoreThread;
    QObject::connect(&store, &AgentReviewStore::queueChanged,
                     [&] { notifiedOnStoreThread.push_back(QThread::currentThread() == store.thread()); });
    Caller caller;
    bool resumedOnStoreThread = false;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine. Keeping it in
    // a local variable matters because it resumes long after the thread that called it has ended.
    auto presentAndNote = [&]() -> QCoro::Task<> {
        co_await present(store, a, caller);
        resumedOnStoreThread = QThread::currentThread() == store.thread();
    };
    std::thread socketThread([&] { presentAndNote(); });
    // The thread finishes while the review is still unanswered, because its call returns as soon
    // as the coroutine suspends.
    socketThread.join();
    EXPECT_TRUE(store.queue().isEmpty()) << "nothing is queued on the socket's thread";

    // Generous: the hop needs the store's event loop to turn once.
    for (int turns = 0; turns < 1000 && store.queue().isEmpty(); ++turns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(store.queue(), QList<AgentReview>{a});
    // The choice is made on the store's thread, and the coroutine continues there, not on the
    // thread that presented the review.
    store.choose(AgentReviewChoice::original, a.id);
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::original});
    EXPECT_TRUE(resumedOnStoreThread);
    EXPECT_EQ(notifiedOnStoreThread, (std::vector<bool>{true, true}));
}

TEST_F(AgentReviewStoreTest, APendingIdentifierIsRefusedWithoutQueueing) {
    const auto a = review("a");
    Caller first, second;
    present(store, a, first);
    present(store, a, second);
    // The second caller gets `timedOut` at once, with no time passing. The first keeps its place
    // and still receives the real choice.
    EXPECT_EQ(second.choices, Choices{AgentReviewChoice::timedOut});
    EXPECT_EQ(store.queue().size(), 1);
    store.choose(AgentReviewChoice::original, a.id);
    EXPECT_EQ(first.choices, Choices{AgentReviewChoice::original});
}

TEST(AgentReviewStore, DestroyingTheStoreResumesWaitingCallersAndItsTimersStayQuiet) {
    ManualClock clock;
    Caller caller;
    {
        // The inner scope ends the store's life while a caller is waiting. The clock and the
        // caller live outside it, so they can be examined afterwards.
        AgentReviewStore store(clock);
        present(store, review("a"), caller);
    }
    EXPECT_EQ(caller.choices, Choices{AgentReviewChoice::timedOut});
    // Passes the deadline of the destroyed store. A timer left behind would act on a dead object
    // or resume the caller a second time.
    clock.advance(60s);
    EXPECT_EQ(caller.choices.size(), 1u);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
} // namespace corvelle
