#include "CorvelleOverlay/OverlaySamples.h"
#include "CorvelleOverlay/OverlaySnapshots.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvelleShared/Theme/Theme.h"
#include "OverlayTestSupport.h"
#include "Support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;
using testing::TempDir;

const QStringList sceneNames = {
    "card-analyzing",
    "card-analyzing-plain",
    "card-streaming",
    "card-streaming-reduced",
    "card-ready-inline",
    "card-ready-clean",
    "card-ready-noai",
    "card-ready-long",
    "card-ready-long-capped",
    "pills",
    "pills-more",
    "agent-review",
    "agent-review-plain",
    "pills-results",
};

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QStringList expectedPaths(const QString& folder) {
    QStringList paths;
    for (const QString& name : sceneNames)
        for (const char* scheme : {"light", "dark"})
            paths.append(QDir(folder).filePath(name + '-' + scheme + ".png"));
    return paths;
}

// How many pixels of the image are within `tolerance` of the colour, channel by channel.
int count(const QImage& image, QColor colour, int tolerance = 4) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++found;
        }
    return found;
}

class OverlaySnapshotsTest : public ::testing::Test {
protected:
    OverlayPlatform platform;
    TempDir temp;
};

TEST_F(OverlaySnapshotsTest, WritesEveryScenePairInOrderAndReplacesOnASecondRun) {
    const QString folder = qpath(temp / "a/b/overlay");
    const QStringList first = OverlaySnapshots::render(folder);
    EXPECT_EQ(first, expectedPaths(folder));
    QList<QByteArray> bytes;
    for (const QString& path : first) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        bytes.append(file.readAll());
        EXPECT_TRUE(bytes.back().startsWith("\x89PNG\r\n\x1a\n"));
    }
    // Into the same folder again: the same files, replaced with the same pictures.
    EXPECT_EQ(OverlaySnapshots::render(folder), first);
    for (qsizetype k = 0; k < first.size(); ++k) {
        QFile file(first[k]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes[k]) << first[k].toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 28);
}

// Every picture is its scene at twice its points with 20, 28, 36 and 28 points of flat backdrop
// around it: 0.9 white in light pictures, 0.11 in dark ones.
TEST_F(OverlaySnapshotsTest, SizesAndBackdrops) {
    const QString folder = qpath(temp / "overlay");
    const QStringList paths = OverlaySnapshots::render(folder);
    ASSERT_EQ(paths.size(), 28);
    // Widths in points without the backdrop: the cards are 400 wide; the pill stacks as wide as
    // their widest pill plus their own padding.
    for (qsizetype k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(paths[k].toStdString());
        const QImage image(paths[k]);
        ASSERT_FALSE(image.isNull());
        const QString name = sceneNames[k / 2];
        if (name.startsWith("card") || name.startsWith("agent-review")) {
            EXPECT_EQ(image.width(), (400 + 56) * 2);
        }
        EXPECT_EQ(image.width() % 2, 0);
        EXPECT_FALSE(image.hasAlphaChannel());
        const bool dark = k % 2 == 1;
        const int backdrop = dark ? 28 : 230;
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                    QPoint(image.width() - 1, image.height() - 1)})
            EXPECT_EQ(image.pixelColor(corner), QColor(backdrop, backdrop, backdrop));
        // The light and dark pictures of a scene have the same size.
        if (dark) {
            EXPECT_EQ(image.size(), QImage(paths[k - 1]).size());
        }
    }
    // The long card is capped: shorter than the uncapped one, and 140 points of text well make it
    // shorter than the 340 of the default cap.
    const QImage uncapped(QDir(folder).filePath("card-ready-long-light.png"));
    const QImage capped(QDir(folder).filePath("card-ready-long-capped-light.png"));
    EXPECT_EQ(uncapped.height() - capped.height(), 2 * (340 - 140));
    // Pill stacks: 26-point pills 18 points apart, plus the stack's and the picture's padding.
    const auto stackHeight = [](int pills, double padding) {
        return int(2 * (pills * 26 + (pills - 1) * 18 + padding + 56));
    };
    EXPECT_EQ(QImage(QDir(folder).filePath("pills-light.png")).height(), stackHeight(6, 0));
    // Two of the ten pills carry their words-saved tag above them, and stand lower by its reach.
    EXPECT_GT(QImage(QDir(folder).filePath("pills-more-light.png")).height(), stackHeight(10, 40));
    EXPECT_EQ(QImage(QDir(folder).filePath("pills-results-light.png")).height(), stackHeight(5, 0));
}

// Each pill of a stack, its tag included, keeps clear of the others.
TEST_F(OverlaySnapshotsTest, PillsOfAStackDoNotOverlap) {
    for (const char* scene : {"pills", "pills-more", "pills-results"})
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(scene) + (dark ? " dark" : " light"));
            const std::vector<QRegion> regions = OverlaySnapshots::drawnRegions(scene, dark);
            ASSERT_GE(regions.size(), 5u);
            for (std::size_t a = 0; a < regions.size(); ++a)
                for (std::size_t b = a + 1; b < regions.size(); ++b)
                    EXPECT_FALSE(regions[a].intersects(regions[b]))
                        << "pills " << a << " and " << b << ": " << regions[a].boundingRect().y() << ".."
                        << regions[a].boundingRect().bottom() << " and " << regions[b].boundingRect().y()
                        << ".." << regions[b].boundingRect().bottom();
        }
}

// A few pixels per kind of scene: what each should show in its colours.
TEST_F(OverlaySnapshotsTest, ScenesShowTheirStates) {
    const QString folder = qpath(temp / "overlay");
    OverlaySnapshots::render(folder);
    const auto image = [&](const char* name) { return QImage(QDir(folder).filePath(name)); };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        const QString suffix = dark ? "-dark.png" : "-light.png";
        const auto scene = [&](const char* name) {
            return image((QString(name) + suffix).toUtf8().constData());
        };
        const QColor accent = Theme::accent().resolved(appearance);
        const QColor del = Theme::del().resolved(appearance);
        // Inline changes strike deletions through; the clean rewrite shows none.
        EXPECT_GT(count(scene("card-ready-inline"), del), 1000);
        EXPECT_EQ(count(scene("card-ready-clean"), del), 0);
        // The AI draft's tells are marked while it is read; the plain draft has none.
        if (!dark) {
            EXPECT_GT(count(scene("card-analyzing"), Theme::tell().resolved(appearance)), 1000);
            EXPECT_EQ(count(scene("card-analyzing-plain"), Theme::tell().resolved(appearance)), 0);
        }
        // Accept takes the accent only once a rewrite is ready.
        EXPECT_GT(count(scene("card-ready-noai"), accent), 4000);
        EXPECT_LT(count(scene("card-analyzing"), accent), 1000);
        // The ready pills' accent fill, the review card's Send polished, the applied pills' green.
        EXPECT_GT(count(scene("pills"), accent), 4000);
        EXPECT_GT(count(scene("agent-review"), accent), 4000);
        EXPECT_GT(count(scene("pills-more"), Theme::good().resolved(appearance)), 1000);
        // Light and dark pictures differ.
        EXPECT_NE(scene("pills-results"), image(dark ? "pills-results-light.png" : "pills-results-dark.png"));
    }
}

TEST(OverlaySamples, TellsAndReviewInstant) {
    const QList<TextRange> expected = {{9, 33}, {88, 3}, {91, 31}, {147, 8}, {165, 22}, {227, 8}, {326, 35}};
    EXPECT_EQ(OverlaySamples::aiDraftTells(), expected);
    EXPECT_EQ(OverlaySamples::aiDraft().size(), 361);
    EXPECT_EQ(OverlaySnapshots::agentNow(), QDateTime::fromSecsSinceEpoch(978307200, QTimeZone::utc()));
}

TEST_F(OverlaySnapshotsTest, FailuresStopAtTheFirstAndKeepWhatWasWritten) {
    // A folder that cannot be made: nothing is drawn.
    testing::writeFile(temp / "file", "x");
    try {
        OverlaySnapshots::render(qpath(temp / "file/overlay"));
        FAIL() << "no error";
    } catch (const SnapshotError& error) {
        EXPECT_EQ(error.description().toStdString(), "Could not create the folder \u201C" +
                                                         (temp / "file/overlay").string() +
                                                         "\u201D: Not a directory.");
    }
    // The third picture cannot be written: the two before it stay, nothing after it is written.
    const auto folder = temp / "overlay";
    std::filesystem::create_directories(folder / "card-analyzing-plain-light.png");
    try {
        OverlaySnapshots::render(qpath(folder));
        FAIL() << "no error";
    } catch (const SnapshotError& error) {
        EXPECT_EQ(error.description().toStdString(),
                  "Could not write the file \u201C" + (folder / "card-analyzing-plain-light.png").string() +
                      "\u201D: Is a directory.");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "card-analyzing-light.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "card-analyzing-dark.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "card-analyzing-plain-dark.png"));
    EXPECT_EQ(QDir(qpath(folder)).entryList(QDir::Files).size(), 2);
}

} // namespace
} // namespace corvelle
