#include "CorvellePlatform/Snapshot/SnapshotFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace corvelle::SnapshotFiles {

namespace {
QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString fileName(const QString& scene, bool dark) {
    return scene + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}

void createFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(path.toStdString(), error);
    if (error)
        throw SnapshotError(QStringLiteral("Could not create the folder \u201C%1\u201D: %2.")
                                .arg(path, QString::fromStdString(error.message())));
}

QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return data;
}

void write(const QString& path, const QByteArray& data) {
    const auto fail = [&path](int error) {
        throw SnapshotError(
            QStringLiteral("Could not write the file \u201C%1\u201D: %2.").arg(path, reason(error)));
    };
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(errno);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        done += n;
    }
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
}

} // namespace corvelle::SnapshotFiles
