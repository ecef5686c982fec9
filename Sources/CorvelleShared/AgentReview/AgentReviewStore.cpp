#include "CorvelleShared/AgentReview/AgentReviewStore.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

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

QCoro::Task<AgentReviewChoice> AgentReviewStore::present(AgentReview review, std::function<QDateTime()> now) {
    if (waiting_.contains(review.id))
        co_return AgentReviewChoice::timedOut;

    // Everything up to the co_await runs at once, so the timer cannot act before the review is queued.
    const qint64 milliseconds = std::max<qint64>(now().msecsTo(review.deadline), 0);
    CancellationToken timerCancelled;
    expire(QPointer<AgentReviewStore>(this), clock_, std::chrono::milliseconds(milliseconds), review.id,
           timerCancelled);

    auto waiting = std::make_shared<Waiting>();
    waiting_.emplace(review.id, waiting);
    auto queue = queue_;
    queue.append(review);
    setQueue(queue);
    // A choice made by an observer of that notification resolved the review before it was stored;
    // take it out again so the queue never holds a review that nobody waits for.
    if (waiting->choice && queue_.contains(review)) {
        queue = queue_;
        queue.removeIf([&](const AgentReview& queued) { return queued.id == review.id; });
        setQueue(queue);
    }

    // An observer may already have chosen during the notification; then this does not suspend.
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
    publish(this, queue_, queue, &AgentReviewStore::queueChanged);
}

} // namespace corvelle
