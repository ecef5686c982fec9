#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <future>
#include <memory>

class QThreadPool;

namespace corvelle {

// Writes a renderer's pictures as PNG files while it draws the next ones: each picture is encoded
// on a worker thread (QImage is safe there; widgets stay on the main thread), and the files are
// written on the calling thread strictly in the order they were added, so the first failure in
// that order ends the run with every earlier file written and no later one. The bytes are those
// of SnapshotFiles::png, whatever the threads do. One renderer's, on one thread.
class SnapshotWriter {
public:
    SnapshotWriter();
    // Waits for the encodings still running; writes nothing more.
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // Queues the picture for `path` and writes the earlier ones whose encoding is done. When a
    // picture cannot be encoded, SnapshotError(`encodeFailure`) is thrown in its turn; a failed
    // write throws SnapshotFiles::write's error.
    void add(const QString& path, const QImage& image, const QString& encodeFailure);
    // Writes everything queued, in order; gives every path written, in order.
    QStringList finish();

private:
    struct Pending {
        QString path;
        QString encodeFailure;
        std::future<QByteArray> data;
    };
    void writeFront();

    std::unique_ptr<QThreadPool> pool_;
    std::deque<Pending> pending_;
    QStringList written_;
};

// A renderer's whole run: creates the folder (and those above it), then draws every scene light
// and then dark with `picture` (the scene's index, whether dark) and writes it as
// SnapshotFiles::fileName names it, replacing a file of that name; gives the paths in the order
// written. A null picture ends the run with SnapshotError(`failure` of its path); so do the
// folder and a write, with the files written before staying.
QStringList writeScenes(const QString& folder, const QStringList& scenes,
                        const std::function<QImage(qsizetype scene, bool dark)>& picture,
                        const std::function<QString(const QString& path)>& failure);

} // namespace corvelle
