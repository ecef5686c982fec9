#include "CorvellePlatform/BackgroundWork.h"

#include <QThreadPool>

namespace corvelle::BackgroundWork {

QThreadPool& pool() {
    // Ends with the process like the global pool, waiting for the tasks still running.
    static QThreadPool instance;
    return instance;
}

void start(std::function<void()> task) {
    pool().start(std::move(task));
}

} // namespace corvelle::BackgroundWork
