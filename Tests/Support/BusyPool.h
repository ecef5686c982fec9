#pragma once

#include "Support/EventLoop.h"

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvelle::testing {

// Keeps every thread of a pool blocked until release(), to show that some work never waits for
// that pool. A watchdog lets the threads go after a minute only so that a failure ends.
class BusyPool {
public:
    explicit BusyPool(QThreadPool& pool) : pool_(pool) {
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool.start([this] {
                ++running_;
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return released_; });
                --running_;
            });
        busy_ = waitUntil([&] { return running_ == threads; });
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
            released_ = true;
            changed_.notify_all();
        });
    }
    ~BusyPool() { release(); }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

    // Whether every thread of the pool was taken.
    bool busy() const { return busy_; }

    // Lets the threads go; true when they were still held, i.e. the watchdog had not given up.
    bool release() {
        bool held = false;
        {
            std::lock_guard lock(mutex_);
            held = !released_;
            released_ = true;
        }
        changed_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
        pool_.waitForDone();
        return held;
    }

private:
    QThreadPool& pool_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool busy_ = false;
    std::atomic<int> running_ = 0;
    std::thread watchdog_;
};

} // namespace corvelle::testing
