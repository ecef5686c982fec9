#include "CorvellePlatform/Snapshot/SnapshotWriter.h"

#include "CorvellePlatform/Snapshot/SnapshotFiles.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>

namespace corvelle {

namespace {
// Enough to keep a few cores busy beside the drawing thread, and a bound on the pictures held in
// memory (a settings window is some 7 MB at scale 2).
constexpr int workers = 3;
constexpr std::size_t maxPending = 2 * workers;
} // namespace

SnapshotWriter::SnapshotWriter() : pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, workers));
}

SnapshotWriter::~SnapshotWriter() {
    pool_->waitForDone();
}

void SnapshotWriter::add(const QString& path, const QImage& image, const QString& encodeFailure) {
    auto promise = std::make_shared<std::promise<QByteArray>>();
    pending_.push_back({path, encodeFailure, promise->get_future()});
    pool_->start([promise, image] { promise->set_value(SnapshotFiles::png(image)); });
    while (!pending_.empty() &&
           (pending_.size() > maxPending ||
            pending_.front().data.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        writeFront();
}

QStringList SnapshotWriter::finish() {
    while (!pending_.empty())
        writeFront();
    return written_;
}

void SnapshotWriter::writeFront() {
    Pending front = std::move(pending_.front());
    pending_.pop_front();
    const QByteArray data = front.data.get();
    if (data.isEmpty())
        throw SnapshotError(front.encodeFailure);
    SnapshotFiles::write(front.path, data);
    written_.append(front.path);
}

} // namespace corvelle
