#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvelleShared/AgentReview/AgentReview.h"

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace corvelle {

// Where the agent polish service waits for the user's choice on a polished message and the review
// panel finds what to show. Every presented review is resolved exactly once: by choose() or by its
// deadline, measured on the injected clock (one that keeps counting while the computer sleeps).
// Main thread only; nothing is persisted.
class AgentReviewStore : public QObject {
    Q_OBJECT
public:
    // The clock must outlive the store and every review presented on it.
    explicit AgentReviewStore(Clock& clock, QObject* parent = nullptr);
    // Callers still waiting are resumed with timedOut, so none stays suspended forever.
    ~AgentReviewStore() override;

    // The process-wide store over the boot-time clock, created on first use.
    static AgentReviewStore& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AgentReviewStore> instance);

    // Pending reviews, oldest first. queueChanged is emitted before each change is stored.
    const QList<AgentReview>& queue() const { return queue_; }
    std::optional<AgentReview> current() const;

    // Queues the review and suspends the caller until it is chosen or its deadline passes;
    // `now` (the wall clock) is read once to turn the deadline into a delay. A review whose
    // identifier is still pending is refused at once with timedOut and not queued. May be called
    // from any thread: the work moves to the store's (main) thread first, and the caller resumes
    // there; await the task at once.
    QCoro::Task<AgentReviewChoice> present(AgentReview review,
                                           std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);

    // Resolves the pending review with that identifier; does nothing when none is pending. Made
    // from inside a notification of the queue, the choice applies once that change is stored.
    void choose(AgentReviewChoice choice, const QUuid& id);

signals:
    void willChange();
    void queueChanged(const QList<corvelle::AgentReview>& queue);

private:
    struct Waiting {
        std::coroutine_handle<> handle;
        std::optional<AgentReviewChoice> choice;
    };
    // Holds a plain pointer: the presenting frame keeps the entry alive across the suspension.
    // (g++ 12 destroys a braced temporary inside co_await twice, so it must own nothing.)
    struct ChoiceAwaiter {
        Waiting* waiting;
        bool await_ready() const noexcept { return waiting->choice.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiting->handle = handle; }
        AgentReviewChoice await_resume() const noexcept { return *waiting->choice; }
    };

    // Resumes the coroutine on the store's thread; at once when it is already there.
    struct MainThreadHop {
        QPointer<AgentReviewStore> store;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept {}
    };
    MainThreadHop toMainThread();

    static QCoro::Task<> expire(QPointer<AgentReviewStore> store, Clock& clock, Clock::Duration delay,
                                QUuid id, CancellationToken cancelled);
    void resolve(const QUuid& id, AgentReviewChoice choice);
    void setQueue(const QList<AgentReview>& queue);

    Clock& clock_;
    QList<AgentReview> queue_;
    std::map<QUuid, std::shared_ptr<Waiting>> waiting_;
    int notifyingQueue_ = 0;
    std::deque<std::pair<QUuid, AgentReviewChoice>> deferredResolutions_;
};

} // namespace corvelle
