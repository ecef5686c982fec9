/*
 * Replaces a file in one step: the bytes go to a hidden temporary beside the target, are flushed
 * to disk, and the temporary is then renamed over it. A reader finds either the old content or the
 * new, and a failure before the rename leaves the target untouched.
 */
#include "CorvellePlatform/Linux/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle {

namespace {
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // May take fewer bytes than offered: if 4 of 10 are written, data moves on by 4 and the
        // loop offers the remaining 6.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QFileInfo info(path);
    const std::string target = QFile::encodeName(info.absoluteFilePath()).toStdString();
    // In the target's own directory because rename() cannot cross file systems. mkostemp fills in
    // the X characters in place, so this string then holds the real name.
    std::string temporary =
        QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX").toStdString();
    // mkstemp creates the file 0600, so the content is never readable by others, whatever `mode` is.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync comes before the rename, or a crash could leave the new name on incomplete content.
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close() stands on the left so that it runs even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The new content is already in place, so a directory that could not be opened or synced does
    // not count as failure.
    return true;
}

} // namespace corvelle
