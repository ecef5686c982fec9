#include "CorvellePlatform/Linux/RasterAllocation.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <limits>

namespace corvelle::RasterAllocation {

namespace {

// Bounds-checked reads of the integers the formats are made of.
class Bytes {
public:
    explicit Bytes(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 size() const { return bytes_.size(); }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at + count <= size(); }
    int u8(qint64 at) const { return quint8(bytes_[qsizetype(at)]); }
    int le16(qint64 at) const { return u8(at) | u8(at + 1) << 8; }
    int be16(qint64 at) const { return u8(at) << 8 | u8(at + 1); }
    qint64 le32(qint64 at) const { return qint64(le16(at)) | qint64(le16(at + 2)) << 16; }
    qint64 be32(qint64 at) const { return qint64(be16(at)) << 16 | qint64(be16(at + 2)); }
    bool startsWith(qint64 at, QByteArrayView prefix) const {
        return has(at, prefix.size()) && QByteArrayView(bytes_).sliced(at, prefix.size()) == prefix;
    }

private:
    const QByteArray& bytes_;
};

int clamped(qint64 value) {
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

const QByteArrayView pngSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG's header: the one picture its decoder allocates (an animated PNG's other frames are not
// read).
std::optional<QSize> pngSize(const Bytes& bytes, qint64 at) {
    if (!bytes.startsWith(at, pngSignature) || !bytes.startsWith(at + 12, "IHDR") || !bytes.has(at + 16, 8))
        return std::nullopt;
    return QSize(clamped(bytes.be32(at + 16)), clamped(bytes.be32(at + 20)));
}

// The decoder allocates the logical screen (or, where that is missing or absurd, the first frame's
// extent), frames are drawn into it, and a frame restoring what was under it keeps a copy of that.
// Every frame's extent counts, so that no reading of the screen by the decoder is missed.
std::optional<Cost> gif(const Bytes& bytes) {
    if (!(bytes.startsWith(0, "GIF87a") || bytes.startsWith(0, "GIF89a")) || !bytes.has(0, 13))
        return std::nullopt;
    qint64 width = bytes.le16(6), height = bytes.le16(8);
    const auto colourTable = [](int flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
    // Data sub-blocks: a length byte each, up to an empty one.
    const auto skipBlocks = [&](qint64 at) {
        while (bytes.has(at, 1)) {
            const int length = bytes.u8(at);
            at += 1 + length;
            if (length == 0)
                break;
        }
        return at;
    };
    qint64 at = 13 + colourTable(bytes.u8(10));
    while (bytes.has(at, 1)) {
        const int introducer = bytes.u8(at);
        if (introducer == ',' && bytes.has(at, 10)) {
            width = std::max(width, qint64(bytes.le16(at + 1)) + bytes.le16(at + 5));
            height = std::max(height, qint64(bytes.le16(at + 3)) + bytes.le16(at + 7));
            at = skipBlocks(at + 10 + colourTable(bytes.u8(at + 9)) + 1);
        } else if (introducer == '!') {
            at = skipBlocks(at + 2);
        } else {
            break; // the trailer, the end of what was written, or something the decoder stops at
        }
    }
    return Cost{QSize(int(width), int(height))};
}

// The decoder reads one entry, but which one is the caller's choice: every entry counts. A BMP
// entry is at most 256 pixels on a side (the decoder refuses larger); a PNG entry is decoded at
// its own size, whatever the directory says.
std::optional<Cost> ico(const Bytes& bytes) {
    if (!bytes.has(0, 6) || bytes.le16(0) != 0 || (bytes.le16(2) != 1 && bytes.le16(2) != 2))
        return std::nullopt;
    QSize largest;
    for (int entry = 0; entry < bytes.le16(4) && bytes.has(6 + 16 * qint64(entry), 16); ++entry) {
        const qint64 at = 6 + 16 * qint64(entry);
        QSize size(bytes.u8(at) ? bytes.u8(at) : 256, bytes.u8(at + 1) ? bytes.u8(at + 1) : 256);
        if (const qint64 offset = bytes.le32(at + 12); bytes.startsWith(offset, pngSignature))
            size = pngSize(bytes, offset).value_or(QSize());
        largest = largest.expandedTo(size);
    }
    if (largest.isEmpty())
        return std::nullopt;
    return Cost{largest};
}

// The frame header gives the one picture the decoder allocates; each scan is one more pass over
// it (a progressive JPEG's), however little data the scan holds.
std::optional<Cost> jpeg(const Bytes& bytes) {
    if (!bytes.startsWith(0, "\xff\xd8"))
        return std::nullopt;
    std::optional<QSize> size;
    int scans = 0;
    qint64 at = 2;
    while (bytes.has(at, 2)) {
        if (bytes.u8(at) != 0xff) { // entropy-coded data up to the next marker
            ++at;
            continue;
        }
        const int marker = bytes.u8(at + 1);
        if (marker == 0xff) { // fill
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2; // a stuffed byte, or a marker without a segment
            continue;
        }
        if (marker == 0xd9 || !bytes.has(at + 2, 2))
            break;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && !size && bytes.has(at + 5, 4))
            size = QSize(bytes.be16(at + 7), bytes.be16(at + 5));
        scans += marker == 0xda;
        at += 2 + bytes.be16(at + 2);
    }
    if (!size)
        return std::nullopt;
    return Cost{*size, std::max(scans, 1)};
}

} // namespace

std::optional<Cost> of(const QByteArray& bytes, const QByteArray& format) {
    const Bytes view(bytes);
    if (format == "gif")
        return gif(view);
    if (format == "ico" || format == "cur")
        return ico(view);
    if (format == "jpeg" || format == "jpg")
        return jpeg(view);
    if (format == "png") {
        const auto size = pngSize(view, 0);
        return size ? std::optional(Cost{*size}) : std::nullopt;
    }
    // One picture of the size in the header, which is what the reader reports.
    static const QByteArrayList singlePicture{"bmp", "xpm", "xbm", "pbm", "pgm", "ppm"};
    if (!singlePicture.contains(format))
        return std::nullopt;
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&device, format).size();
    if (!size.isValid())
        return std::nullopt;
    return Cost{size};
}

} // namespace corvelle::RasterAllocation
