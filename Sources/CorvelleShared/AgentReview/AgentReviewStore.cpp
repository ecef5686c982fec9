#include "CorvelleShared/AgentReview/AgentReviewStore.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace corvelle {

AgentReviewStore::AgentReviewStore(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

AgentReviewStore::~AgentReviewStore() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [id, entry] : waiting) {
        entry->choice = AgentReviewChoice::timedOut;
        if (auto handle = std::exchange(entry->handle, {}))
            handle.resume();
    }
}

AgentReviewStore& AgentReviewStore::shared() {
    return SharedInstance<AgentReviewStore>::get([] {
        return std::unique_ptr<AgentReviewStore>(new AgentReviewStore(*Platform::current().boottime));
    });
}

void AgentReviewStore::setSharedForTesting(std::unique_ptr<AgentReviewStore> instance) {
    SharedInstance<AgentReviewStore>::replace(std::move(instance));
}

std::optional<AgentReview> AgentReviewStore::current() const {
    if (queue_.isEmpty())
        return std::nullopt;
    return queue_.first();
}

AgentReviewStore::MainThreadHop AgentReviewStore::toMainThread() {
    return MainThreadHop{this};
}

bool AgentReviewStore::MainThreadHop::await_ready() const noexcept {
    return QThread::currentThread() == store->thread();
}

void AgentReviewStore::MainThreadHop::await_suspend(std::coroutine_handle<> handle) const {
    // The application object outlives the store: the hop always resumes, and the resumed
    // coroutine checks whether the store still exists.
    QObject* context = QCoreApplication::instance();
    if (!context)
        context = store.data();
    QMetaObject::invokeMethod(
        context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<AgentReviewChoice> AgentReviewStore::present(AgentReview review, std::function<QDateTime()> now) {
    // Socket threads call this: everything below runs on the store's thread.
    QPointer<AgentReviewStore> self(this);
    co_await toMainThread();
    if (!self)
        co_return AgentReviewChoice::timedOut;
    if (waiting_.contains(review.id))
        co_return AgentReviewChoice::timedOut;

    // Everything up to the co_await runs at once, so the timer cannot act before the review is queued.
    const qint64 milliseconds = std::max<qint64>(now().msecsTo(review.deadline), 0);
    CancellationToken timerCancelled;
    expire(self, clock_, std::chrono::milliseconds(milliseconds), review.id, timerCancelled);

    auto waiting = std::make_shared<Waiting>();
    waiting_.emplace(review.id, waiting);
    auto queue = queue_;
    queue.append(review);
    // A choice an observer makes inside this notification is applied right after the review is
    // stored, so it leaves the queue again and this does not suspend.
    setQueue(queue);

    const AgentReviewChoice choice = co_await ChoiceAwaiter{waiting.get()};
    // The store may be gone by now: only the frame's own state is touched from here on.
    timerCancelled.cancel();
    co_return choice;
}

QCoro::Task<> AgentReviewStore::expire(QPointer<AgentReviewStore> store, Clock& clock, Clock::Duration delay,
                                       QUuid id, CancellationToken cancelled) {
    co_await clock.sleep(delay, cancelled);
    if (cancelled.isCancelled())
        co_return;
    if (store)
        store->resolve(id, AgentReviewChoice::timedOut);
}

void AgentReviewStore::choose(AgentReviewChoice choice, const QUuid& id) {
    resolve(id, choice);
}

void AgentReviewStore::resolve(const QUuid& id, AgentReviewChoice choice) {
    // Inside a notification of the queue the queue cannot change yet: resolve once it is stored.
    if (notifyingQueue_ > 0) {
        deferredResolutions_.emplace_back(id, choice);
        return;
    }
    // Taking the entry out first is what makes a review resolve once.
    auto found = waiting_.find(id);
    if (found == waiting_.end())
        return;
    auto waiting = found->second;
    waiting_.erase(found);

    auto queue = queue_;
    queue.removeIf([&](const AgentReview& review) { return review.id == id; });
    setQueue(queue);

    waiting->choice = choice;
    if (auto handle = std::exchange(waiting->handle, {}))
        handle.resume();
}

void AgentReviewStore::setQueue(const QList<AgentReview>& queue) {
    {
        struct Notifying {
            int& depth;
            explicit Notifying(int& d) : depth(++d) {}
            ~Notifying() { --depth; }
        } notifying(notifyingQueue_);
        publish(this, queue_, queue, &AgentReviewStore::queueChanged);
    }
    while (notifyingQueue_ == 0 && !deferredResolutions_.empty()) {
        const auto [id, choice] = deferredResolutions_.front();
        deferredResolutions_.pop_front();
        resolve(id, choice);
    }
}

} // namespace corvelle
