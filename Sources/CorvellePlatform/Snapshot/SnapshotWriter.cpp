/*
 * Encodes pictures on pool threads while the caller draws on, then writes the files on the
 * caller's own thread. Each picture waits in a queue as a path and a future, and the queue empties
 * only from its front, so a slow encoding holds back the files behind it.
 */
#include "CorvellePlatform/Snapshot/SnapshotWriter.h"

#include "CorvellePlatform/Snapshot/SnapshotFiles.h"

#include <QDir>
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
    // One core is left to the drawing thread: 2 cores give 1 worker, 4 or more give 3, and a
    // single core still gets 1.
    pool_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, workers));
}

SnapshotWriter::~SnapshotWriter() {
    pool_->waitForDone();
}

void SnapshotWriter::add(const QString& path, const QImage& image, const QString& encodeFailure) {
    // A promise can only be moved, so the task holds it through a shared pointer and stays
    // copyable.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    pending_.push_back({path, encodeFailure, promise->get_future()});
    pool_->start([promise, image] { promise->set_value(SnapshotFiles::png(image)); });
    // A seventh queued picture makes this wait for the front encoding, so at most 6 stay behind.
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

QStringList writeScenes(const QString& folder, const QStringList& scenes,
                        const std::function<QImage(qsizetype scene, bool dark)>& picture,
                        const std::function<QString(const QString& path)>& failure) {
    SnapshotFiles::createFolder(folder);
    const QDir dir(folder);
    SnapshotWriter writer;
    for (qsizetype k = 0; k < scenes.size(); ++k)
        for (const bool dark : {false, true}) {
            const QString path = dir.filePath(SnapshotFiles::fileName(scenes[k], dark));
            const QImage image = picture(k, dark);
            if (image.isNull()) {
                // Earlier pictures may still be queued and must be written first; if one of them
                // fails, its error is thrown instead of this one.
                writer.finish();
                throw SnapshotError(failure(path));
            }
            writer.add(path, image, failure(path));
        }
    return writer.finish();
}

} // namespace corvelle
