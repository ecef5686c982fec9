#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace corvelle {

// Runs submitted work one item at a time, in submission order, on one worker thread that
// starts with the first item. The worker is detached: destroying the queue lets it finish
// the items already submitted and then end, so an item may even drop the queue's owner.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Throws std::system_error when the worker cannot be started; the item is then dropped.
    void async(std::function<void()> item);

private:
    struct Inner {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> items;
        bool isStarted = false;
        bool isClosing = false;
    };

    static void work(std::shared_ptr<Inner> inner);

    std::string label_;
    std::shared_ptr<Inner> inner_;
};

} // namespace corvelle
