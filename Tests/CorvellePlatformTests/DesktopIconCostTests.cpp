// What one icon may cost: hostile pictures made here, a few bytes or kilobytes each, that ask
// their decoders for far more than they say.
#include "CorvellePlatform/Linux/DesktopIcons.h"
#include "CorvellePlatform/Linux/RasterAllocation.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace corvelle {
namespace {

using RasterAllocation::Cost;

void appendLE16(QByteArray& bytes, int value) {
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8 & 0xff));
}
void appendLE32(QByteArray& bytes, quint32 value) {
    appendLE16(bytes, int(value & 0xffff));
    appendLE16(bytes, int(value >> 16));
}
void appendBE32(QByteArray& bytes, quint32 value) {
    for (int shift : {24, 16, 8, 0})
        bytes.append(char(value >> shift & 0xff));
}

// A two-colour GIF of 35 bytes whose logical screen is `screen` and whose one frame is `frame`.
QByteArray gif(QSize screen, QRect frame) {
    QByteArray bytes = "GIF89a";
    appendLE16(bytes, screen.width());
    appendLE16(bytes, screen.height());
    bytes.append(QByteArray("\x80\0\0"
                            "\0\0\0\xff\xff\xff",
                            9));
    bytes.append(',');
    for (int value : {frame.x(), frame.y(), frame.width(), frame.height()})
        appendLE16(bytes, value);
    bytes.append(QByteArray("\0\x02\x02\x44\x01\0;", 7));
    return bytes;
}

// A black PNG of that size, transparent where it has `alpha`: a few kilobytes that decode to
// four bytes a pixel (and with alpha, converted for drawing, to eight).
QByteArray png(QSize size, bool alpha = true) {
    const auto chunk = [](QByteArray& file, const char* type, const QByteArray& data) {
        appendBE32(file, quint32(data.size()));
        const QByteArray typed = type + data;
        file.append(typed);
        appendBE32(file,
                   quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    };
    QByteArray header;
    appendBE32(header, quint32(size.width()));
    appendBE32(header, quint32(size.height()));
    header.append(QByteArray(alpha ? "\x08\x06\0\0\0" : "\x08\x02\0\0\0", 5));
    // Rows of zeros (filter byte and pixels), compressed a row at a time.
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<unsigned char> row(size_t(1 + (alpha ? 4 : 3) * size.width())), out(1 << 16);
    QByteArray compressed;
    for (int y = 0; y < size.height(); ++y) {
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == size.height() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", compressed);
    chunk(file, "IEND", {});
    return file;
}

// An ICO file whose directory lists one 16 × 16 entry per payload.
QByteArray ico(const QList<QByteArray>& payloads) {
    QByteArray bytes;
    for (int value : {0, 1, int(payloads.size())})
        appendLE16(bytes, value);
    quint32 offset = quint32(6 + 16 * payloads.size());
    for (const auto& payload : payloads) {
        bytes.append(QByteArray("\x10\x10\0\0", 4));
        appendLE16(bytes, 1);
        appendLE16(bytes, 32);
        appendLE32(bytes, quint32(payload.size()));
        appendLE32(bytes, offset);
        offset += quint32(payload.size());
    }
    for (const auto& payload : payloads)
        bytes.append(payload);
    return bytes;
}

// A picture of one colour as Qt writes it in that format.
QByteArray written(QSize size, const char* format, bool progressive = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A progressive JPEG whose last scan is repeated: each repeat is one more pass over the picture,
// however few bytes it holds.
QByteArray jpegOfScans(int extra) {
    QByteArray bytes = written(QSize(64, 48), "jpeg", true);
    const qsizetype last = bytes.lastIndexOf("\xff\xda");
    const QByteArray scan = bytes.mid(last, bytes.size() - 2 - last);
    bytes.insert(bytes.size() - 2, scan.repeated(extra));
    return bytes;
}

TEST(RasterAllocation, TheCostIsWhatTheDecoderAllocatesNotWhatTheFileClaims) {
    const QByteArray hidden = png(QSize(8000, 4000));
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray format;
        std::optional<Cost> cost;
    } cases[] = {
        {"a GIF whose screen is larger than its frame", gif({8000, 4000}, {0, 0, 4, 4}), "gif",
         Cost{{8000, 4000}}},
        {"a GIF frame reaching past its screen", gif({16, 16}, {10, 20, 30, 40}), "gif", Cost{{40, 60}}},
        {"an ICO whose directory hides a large PNG", ico({png({16, 16}), hidden}), "ico", Cost{{8000, 4000}}},
        {"an ICO of bitmaps, which the decoder keeps to 256", ico({QByteArray(40, '\0')}), "ico",
         Cost{{16, 16}}},
        {"a PNG", png({300, 200}), "png", Cost{{300, 200}}},
        {"a JPEG", written({64, 48}, "jpeg"), "jpeg", Cost{{64, 48}}},
        {"a progressive JPEG: each scan is a pass", written({64, 48}, "jpeg", true), "jpeg",
         Cost{{64, 48}, 10}},
        {"a progressive JPEG of many scans", jpegOfScans(100), "jpeg", Cost{{64, 48}, 110}},
        {"a BMP", written({20, 10}, "bmp"), "bmp", Cost{{20, 10}}},
        {"a format only a plug-in reads", QByteArray("II*\0", 4), "tiff", std::nullopt},
        {"not a GIF", "GIF", "gif", std::nullopt},
        {"a cut PNG", png({300, 200}).left(20), "png", std::nullopt},
        {"an ICO without entries", QByteArray("\0\0\1\0\0\0", 6), "ico", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RasterAllocation::of(c.bytes, c.format), c.cost);
    }
}

// The outcome of decoding an icon in a program of its own, and the most memory that program held.
struct DecodeRun {
    DesktopIcons::Refusal refusal = DesktopIcons::Refusal::unreadable;
    long peakKilobytes = 0;
    std::string failure;
};
DecodeRun decodeAlone(const std::filesystem::path& file) {
    testing::ChildProcess program(testing::buildDir() / "fixtures" / "IconDecodeFixture", {file.string()},
                                  {{"ASAN_OPTIONS", "detect_leaks=0"}});
    const std::string line = program.readLine().value_or("");
    DecodeRun run;
    int refusal = -1;
    if (program.exitStatus() != 0 || std::sscanf(line.c_str(), "%d %ld", &refusal, &run.peakKilobytes) != 2)
        run.failure = line + program.errorOutput();
    run.refusal = DesktopIcons::Refusal(refusal);
    return run;
}

// Hostile icons of a few kilobytes each: decoding one never holds more memory than decoding the
// largest picture allowed, an opaque 4096 × 4096 PNG. (Time follows: a decoder goes over what it
// allocates, and the passes over it are bounded too.)
TEST(DesktopIconCost, NoIconCostsMoreThanTheLargestPictureAllowed) {
    testing::TempDir folder;
    const int side = DesktopIcons::rasterLimit;
    testing::writeFile(folder / "largest.png", png({side, side}, false).toStdString());
    const DecodeRun anchor = decodeAlone(folder / "largest.png");
    ASSERT_EQ(anchor.failure, "");
    ASSERT_EQ(anchor.refusal, DesktopIcons::Refusal::none);

    const QByteArray head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"48\" height=\"48\">";
    const QByteArray own = "<rect width=\"48\" height=\"48\" fill=\"teal\"/></svg>";
    const auto image = [](const QByteArray& reference) {
        return "<image width=\"1\" height=\"1\" xlink:href=\"" + reference + "\"/>";
    };
    const auto data = [](const QByteArray& picture) { return "data:image/gif;base64," + picture.toBase64(); };
    // One entity holding a picture of 1024 × 1024, drawn 64 times over.
    const QByteArray multiplied = "<!DOCTYPE svg [<!ENTITY p \"" + data(gif({1024, 1024}, {0, 0, 4, 4})) +
                                  "\">]>" + head + image("&p;").repeated(64) + own;
    QByteArray listed = head;
    for (int i = 0; i < 10; ++i)
        listed += image(data(gif({3000, 3000}, {0, 0, 4, 4})));
    listed += own;
    using DesktopIcons::Refusal;
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        Refusal refusal;
    } cases[] = {
        {"a GIF whose screen is larger than its frame", "screen.gif", gif({8000, 4000}, {0, 0, 4, 4}),
         Refusal::tooLarge},
        {"an ICO hiding a large PNG", "hidden.ico", ico({png({8000, 4000})}), Refusal::tooLarge},
        {"an SVG whose entities multiply embedded pictures", "entities.svg", multiplied,
         Refusal::notAPicture},
        {"an SVG listing ten large embedded pictures", "listed.svg", listed, Refusal::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder / c.file, c.bytes.toStdString());
        const DecodeRun run = decodeAlone(folder / c.file);
        ASSERT_EQ(run.failure, "");
        EXPECT_EQ(run.refusal, c.refusal);
        EXPECT_LT(run.peakKilobytes, anchor.peakKilobytes)
            << c.bytes.size() << " bytes held " << run.peakKilobytes / 1024
            << " MB; the largest picture allowed " << anchor.peakKilobytes / 1024 << " MB";
    }
}

// Decoding refuses what the decoder would allocate or go over too often, before it begins.
TEST(DesktopIconCost, PicturesBeyondTheLimitsAreRefusedBeforeDecoding) {
    testing::TempDir folder;
    using DesktopIcons::Refusal;
    const int side = DesktopIcons::rasterLimit;
    const struct {
        const char* name;
        QByteArray bytes;
        Refusal refusal;
    } cases[] = {
        {"a GIF screen as large as allowed", gif({side, side}, {0, 0, 4, 4}), Refusal::none},
        {"a GIF screen one pixel wider", gif({side + 1, 16}, {0, 0, 4, 4}), Refusal::tooLarge},
        {"a GIF frame reaching past the limit", gif({16, 16}, {side - 2, 0, 4, 4}), Refusal::tooLarge},
        {"a JPEG of as many scans as allowed", jpegOfScans(DesktopIcons::passLimit - 10), Refusal::none},
        {"a JPEG of one scan more", jpegOfScans(DesktopIcons::passLimit - 9), Refusal::tooLarge},
        {"an ICO whose second entry hides a large PNG", ico({png({16, 16}), png({side + 1, 1})}),
         Refusal::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder / "icon", c.bytes.toStdString());
        EXPECT_EQ(DesktopIcons::decode(QString::fromStdString((folder / "icon").string())).refusal,
                  c.refusal);
    }
}

// The pictures an SVG embeds: at most embeddedLimit of them decoded, allocating rasterLimit
// squared pixels in all, each handed on at most embeddedSide large.
TEST(DesktopIconCost, AnSvgKeepsItsEmbeddedPicturesWithinTheLimits) {
    const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/>";
    const auto images = [](int count, const QByteArray& picture) {
        QByteArray listed;
        for (int i = 0; i < count; ++i)
            listed += "<image href=\"data:image/png;base64," + picture.toBase64() + "\"/>";
        return listed;
    };
    const int side = DesktopIcons::rasterLimit;
    const struct {
        const char* name;
        QByteArray images;
        qsizetype kept;
    } cases[] = {
        {"more small pictures than allowed", images(DesktopIcons::embeddedLimit + 8, png({6, 4})),
         DesktopIcons::embeddedLimit},
        {"pictures holding more pixels than allowed in all", images(3, png({side, side / 2 + 1})), 1},
        {"pictures that do not decode count too",
         images(DesktopIcons::embeddedLimit, png({6, 4}).left(40)) + images(1, png({6, 4})), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = DesktopIcons::selfContained(head + c.images + "</svg>");
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->contains("<rect/>"));
        EXPECT_EQ(document->count("<image"), c.kept);
    }
    const auto document = DesktopIcons::selfContained(head + images(1, png({2000, 1000})) + "</svg>");
    ASSERT_TRUE(document);
    const QByteArray prefix = "href=\"data:image/png;base64,";
    const qsizetype from = document->indexOf(prefix) + prefix.size();
    const QImage picture =
        QImage::fromData(QByteArray::fromBase64(document->mid(from, document->indexOf('"', from) - from)));
    EXPECT_EQ(picture.size(), QSize(DesktopIcons::embeddedSide, DesktopIcons::embeddedSide / 2));
}

} // namespace
} // namespace corvelle
