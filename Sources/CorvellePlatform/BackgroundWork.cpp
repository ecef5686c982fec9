#include "CorvellePlatform/BackgroundWork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

namespace corvelle::BackgroundWork {

namespace {

struct Pools {
    QThreadPool general;
    QThreadPool pictures;
};

Pools& pools() {
    // Never destroyed: a pool's destructor waits for every task, however long it takes.
    static Pools* const instance = [] {
        auto* made = new Pools;
        // Threads that wait for work never wake up on their own (to end after a while idle).
        made->general.setExpiryTimeout(-1);
        made->pictures.setExpiryTimeout(-1);
        qAddPostRoutine([] { finish(); });
        return made;
    }();
    return *instance;
}

} // namespace

bool finish() {
    const QDeadlineTimer deadline(exitGrace.count());
    bool ended = true;
    for (QThreadPool* pool : {&pools().general, &pools().pictures}) {
        pool->clear();
        ended = pool->waitForDone(int(deadline.remainingTime())) && ended;
    }
    return ended;
}

QThreadPool& pool(Lane lane) {
    return lane == Lane::pictures ? pools().pictures : pools().general;
}

void start(std::function<void()> task, Lane lane) {
    pool(lane).start(std::move(task));
}

} // namespace corvelle::BackgroundWork
