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

void finishAtEnd();

Pools& pools() {
    // Never destroyed: a pool's destructor waits for every task, however long it takes.
    static Pools* const instance = [] {
        auto* made = new Pools;
        // Threads that wait for work never wake up on their own (to end after a while idle).
        made->general.setExpiryTimeout(-1);
        made->pictures.setExpiryTimeout(-1);
        qAddPostRoutine(&finishAtEnd);
        return made;
    }();
    return *instance;
}

// Called as the application object goes.
void finishAtEnd() {
    const QDeadlineTimer deadline(exitGrace.count());
    for (QThreadPool* pool : {&pools().general, &pools().pictures}) {
        pool->clear();
        pool->waitForDone(int(deadline.remainingTime()));
    }
}

} // namespace

QThreadPool& pool(Lane lane) {
    return lane == Lane::pictures ? pools().pictures : pools().general;
}

void start(std::function<void()> task, Lane lane) {
    pool(lane).start(std::move(task));
}

} // namespace corvelle::BackgroundWork
