#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvellePlatform/Snapshot/SnapshotWriter.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

// A picture with flat areas, a gradient and antialiased edges, with or without transparency.
QImage sample(QImage::Format format, int width = 301, int height = 97) {
    QImage image(width, height, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(250, 240, 230));
    gradient.setColorAt(1, QColor(20, 30, 200, 128));
    painter.fillRect(QRect(10, 10, width - 20, height - 20), gradient);
    painter.setBrush(QColor(220, 40, 60));
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), 30.5, 20.25);
    painter.end();
    return image;
}

// The encoder's files decode to exactly the pixels drawn, opaque or not, and the same pixels
// always give the same bytes.
TEST(SnapshotFilesTest, PngHoldsThePixelsExactlyAndTheSameBytesEveryTime) {
    testing::ensureGuiApp();
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(int(format));
        const QImage image = sample(format);
        const QByteArray data = SnapshotFiles::png(image);
        ASSERT_TRUE(data.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage back = QImage::fromData(data, "PNG");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel());
        const QImage::Format compared =
            image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        EXPECT_TRUE(back.convertToFormat(compared) == image.convertToFormat(compared));
        EXPECT_EQ(SnapshotFiles::png(image.copy()), data);
    }
    EXPECT_TRUE(SnapshotFiles::png(QImage()).isEmpty());
}

// The writer encodes beside the caller but writes in the order given: at the first file that
// cannot be written it stops, with every earlier file written and no later one.
TEST(SnapshotWriterTest, WritesInOrderAndStopsAtTheFirstFailure) {
    testing::ensureGuiApp();
    testing::TempDir dir;
    const auto path = [&dir](int k) {
        return QString::fromStdString((dir / ("p" + std::to_string(k) + ".png")).string());
    };
    {
        SnapshotWriter writer;
        QStringList expected;
        for (int k = 0; k < 12; ++k) {
            writer.add(path(k), sample(QImage::Format_RGB32, 200 + k, 100), QStringLiteral("no picture"));
            expected.append(path(k));
        }
        EXPECT_EQ(writer.finish(), expected);
        for (int k = 0; k < 12; ++k) {
            QFile file(path(k));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(QImage::fromData(file.readAll(), "PNG").width(), 200 + k);
        }
    }
    // A folder where the fifth file goes.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir / "p4.png");
    SnapshotWriter writer;
    try {
        for (int k = 0; k < 12; ++k)
            writer.add(path(k), sample(QImage::Format_RGB32), QStringLiteral("no picture"));
        writer.finish();
        ADD_FAILURE() << "no failure";
    } catch (const SnapshotError& error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("Could not write the file \u201C%1\u201D: Is a directory.").arg(path(4)));
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(std::filesystem::is_regular_file(path(k).toStdString())) << k;
    for (int k = 5; k < 12; ++k)
        EXPECT_FALSE(std::filesystem::exists(path(k).toStdString())) << k;

    // A picture that cannot be encoded fails in its turn with its own text.
    SnapshotWriter empty;
    empty.add(path(20), sample(QImage::Format_RGB32), QStringLiteral("first"));
    empty.add(path(21), QImage(), QStringLiteral("Could not draw the second."));
    try {
        empty.finish();
        ADD_FAILURE() << "no failure";
    } catch (const SnapshotError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Could not draw the second."));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path(20).toStdString()));
}

} // namespace
} // namespace corvelle
