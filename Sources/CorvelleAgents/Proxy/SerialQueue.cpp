/*
 * Runs queued functions in order on a detached thread that shares ownership of Inner, so the lock
 * and the remaining items outlive the queue object.
 */
#include "CorvelleAgents/Proxy/SerialQueue.h"

#include <thread>

namespace corvelle {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), inner_(std::make_shared<Inner>()) {}

SerialQueue::~SerialQueue() {
    std::lock_guard guard(inner_->lock);
    // Set under the lock, so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    inner_->isClosing = true;
    inner_->wake.notify_all();
}

void SerialQueue::async(std::function<void()> item) {
    std::lock_guard guard(inner_->lock);
    if (!inner_->isStarted) {
        std::thread(work, inner_).detach(); // may throw: then nothing was queued
        inner_->isStarted = true;
    }
    inner_->items.push_back(std::move(item));
    inner_->wake.notify_one();
}

void SerialQueue::work(std::shared_ptr<Inner> inner) {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock guard(inner->lock);
            inner->wake.wait(guard, [&] { return !inner->items.empty() || inner->isClosing; });
            // Closing alone does not end the worker: it returns only once the items have run out.
            if (inner->items.empty())
                return;
            item = std::move(inner->items.front());
            inner->items.pop_front();
        }
        // Run and release the item unlocked: releasing it may destroy the queue's owner.
        item();
        item = nullptr;
    }
}

} // namespace corvelle
