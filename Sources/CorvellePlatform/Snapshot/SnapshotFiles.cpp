#include "CorvellePlatform/Snapshot/SnapshotFiles.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zlib.h>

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

namespace {

void appendBigEndian(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendBigEndian(out, quint32(crc32(0, bytes, uInt(out.size() - start))));
}

} // namespace

// A plain encoder rather than Qt's: pictures of flat interface colours compress well without
// libpng's per-row choice of filters and at zlib's fastest level, which takes less than half the
// time and gives smaller files. No filter, no ancillary chunks: 8-bit RGB, or RGBA when the image
// has an alpha channel.
QByteArray png(const QImage& source) {
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int width = image.width(), height = image.height(), channels = alpha ? 4 : 3;
    const std::size_t rowBytes = 1 + std::size_t(width) * std::size_t(channels);

    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray compressed(qsizetype(deflateBound(&stream, uLong(rowBytes * std::size_t(height)))),
                          Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    std::vector<unsigned char> row(rowBytes, 0); // filter type 0 first
    bool failed = false;
    for (int y = 0; y < height && !failed; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = row.data() + 1;
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(pixels[x]));
            *out++ = uchar(qGreen(pixels[x]));
            *out++ = uchar(qBlue(pixels[x]));
            if (alpha)
                *out++ = uchar(qAlpha(pixels[x]));
        }
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        const int result = deflate(&stream, flush);
        failed = flush == Z_FINISH ? result != Z_STREAM_END : result != Z_OK || stream.avail_in != 0;
    }
    compressed.resize(compressed.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    if (failed)
        return {};

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    // 8 bits a sample, truecolour (with alpha), deflate, filter method 0 (every row says "none"),
    // no interlace.
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    appendChunk(data, "IHDR", header);
    appendChunk(data, "IDAT", compressed);
    appendChunk(data, "IEND", {});
    return data;
}

void write(const QString& path, const QByteArray& data) {
    const auto fail = [&path](const QString& why) {
        throw SnapshotError(QStringLiteral("Could not write the file \u201C%1\u201D: %2.").arg(path, why));
    };
    const QString notAFile = QStringLiteral("it is not a regular file");
    const QByteArray name = QFile::encodeName(path);
    // Only regular files are written: a pipe or a device in a picture's place would block the
    // run or take the picture elsewhere, and a link could point anywhere.
    struct stat status {};
    if (::lstat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        fail(S_ISDIR(status.st_mode) ? reason(EISDIR) : notAFile);
    // Non-blocking: what took the name since is refused below instead of waited for.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(errno == ELOOP ? notAFile : reason(errno));
    const auto failClosing = [&](const QString& why) {
        ::close(fd);
        fail(why);
    };
    if (::fstat(fd, &status) != 0)
        failClosing(reason(errno));
    if (!S_ISREG(status.st_mode))
        failClosing(notAFile);
    if (::ftruncate(fd, 0) != 0)
        failClosing(reason(errno));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failClosing(reason(errno));
        done += n;
    }
    if (::close(fd) != 0 && errno != EINTR)
        fail(reason(errno));
}

} // namespace corvelle::SnapshotFiles
