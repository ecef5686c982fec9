/*
 * Checks the brand artwork from path text to pixels. BrandOutline turns a text into a painter path
 * with a nominal size, BrandShape scales such an outline into a rectangle or answers a size
 * proposal, and BrandTile places the mark on a rounded square. The first tests compare this
 * geometry as numbers. The render tests then paint it in both appearances, pass the images through
 * PNG files and sample points whose colour follows from the outline's own coordinates.
 */
#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleShared/Theme/Theme.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace corvelle {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Path equality includes the fill rule, and a new QPainterPath starts as odd-even. The expected
// paths therefore need the winding rule that parse sets, or equal shapes would compare as
// different.
QPainterPath winding(QPainterPath path) {
    path.setFillRule(Qt::WindingFill);
    return path;
}

TEST(BrandOutline, ParsesPathTexts) {
    struct Case {
        const char* text;
        QPainterPath expected;
    };
    QPainterPath square;
    square.moveTo(0, 0);
    square.lineTo(10, 0);
    square.lineTo(10, 10);
    square.closeSubpath();
    QPainterPath curves;
    curves.moveTo(1.5, 2);
    curves.quadTo(3, 4, 5, 6);
    curves.cubicTo(7, 8, 9, 10, 11, 12);
    // Expected when the x operand is unreadable: "L abc 5" still draws a line, to (0, 5), instead
    // of being dropped.
    QPainterPath toZeroX;
    toZeroX.moveTo(0, 0);
    toZeroX.lineTo(0, 5);
    QPainterPath moveOnly;
    moveOnly.moveTo(3, 4);
    // QPainterPath starts at the origin when lineTo comes first. In "M\t0 0 L 1 1" the first token
    // is "M\t0", which is no command, so it and the following 0 are skipped and the L draws from
    // (0, 0).
    QPainterPath lineFromOrigin;
    lineFromOrigin.lineTo(1, 1);
    QPainterPath signs;
    signs.moveTo(-2.5, 5);
    signs.lineTo(0, 0);
    // Commands are upper case: in "m 7 7 M 0 0" the m and both sevens count as stray tokens. L
    // needs two operands and C six, so "L 5" and "C 1 2 3 4 5" at the end of a text leave just the
    // move before them.
    const Case cases[] = {
        {"M 0 0 L 10 0 L 10 10 Z", square},
        {"  M   0 0  L 10 0 L 10  10 Z  ", square},
        {"M 1.5 2 Q 3 4 5 6 C 7 8 9 10 11 12", curves},
        // Stray tokens are skipped as if absent.
        {"M 0 0 x L 10 0 ; L 10 10 Z", square},
        {"m 7 7 M 0 0 L 10 0 l L 10 10 Z", square},
        // An operand that is not a decimal number is 0.
        {"M 0 0 L abc 5", toZeroX},
        {"M 0 0 L 1e3 5", toZeroX},
        {"M 0 0 L inf 5", toZeroX},
        {"M 0 0 L nan 5", toZeroX},
        {"M -2.5 +5 L 0 0", signs},
        // Only the space character separates.
        {"M\t0 0 L 1 1", lineFromOrigin},
        // A command whose operands run past the end is dropped.
        {"M 3 4 L 5", moveOnly},
        {"M 3 4 C 1 2 3 4 5", moveOnly},
        {"", QPainterPath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BrandOutline::parse(QString::fromUtf8(c.text)), winding(c.expected));
    }
}

TEST(BrandOutline, TheApplicationsOutlines) {
    const BrandOutline& mark = BrandOutlines::mark();
    const BrandOutline& wordmark = BrandOutlines::wordmark();
    EXPECT_DOUBLE_EQ(mark.width, 747.7);
    EXPECT_DOUBLE_EQ(wordmark.width, 3670.8);
    for (const BrandOutline* outline : {&mark, &wordmark}) {
        EXPECT_DOUBLE_EQ(outline->height, 1000);
        EXPECT_DOUBLE_EQ(outline->baselineFraction, 0.724);
        const QRectF ink = outline->path.boundingRect();
        EXPECT_FALSE(ink.isEmpty());
        // The ink must stay inside the nominal box, since scaling works from that box and not from
        // the ink's bounds. Ink outside it would spill over the rectangle a caller asked for.
        EXPECT_TRUE(QRectF(0, 0, outline->width, outline->height).contains(ink));
    }
    // In outline units the baseline lies at 0.724 * 1000 = 724. The tolerance of 25 below allows
    // letters that end slightly above or below it.
    EXPECT_DOUBLE_EQ(BrandMark::baselineFraction(), 0.724);
    // The wordmark's letters stand on the baseline.
    EXPECT_NEAR(wordmark.path.boundingRect().bottom(), 724, 25);
}

TEST(BrandShape, ScalesToFitAndCentres) {
    // This outline fills its whole 200 by 100 box, so the bounds of the drawn path show the scale
    // and offset directly.
    const BrandOutline box(200, 100, 50, u"M 0 0 L 200 0 L 200 100 L 0 100 Z");
    struct Case {
        QRectF rect;
        QRectF expected;
    };
    // The scale is the smaller of the two ratios, and the space left over is halved. For {10, 20,
    // 50, 50} that is min(50 / 200, 50 / 100) = 0.25, giving 50 by 25; the 25 left over in height
    // moves y from 20 to 32.5. For {-40, -10, 20, 100} the scale is 0.1 and y is -10 + 90 / 2 =
    // 35.
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 0, 200, 100}},
        {{0, 0, 400, 100}, {100, 0, 200, 100}},   // wide: fills the height, centred across
        {{0, 0, 100, 200}, {0, 75, 100, 50}},     // tall: fills the width, centred down
        {{10, 20, 50, 50}, {10, 32.5, 50, 25}},   // offset rectangle
        {{-40, -10, 20, 100}, {-40, 35, 20, 10}}, // negative origin
    };
    for (const Case& c : cases) {
        const QRectF drawn = BrandShape(box).path(c.rect).boundingRect();
        EXPECT_NEAR(drawn.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(drawn.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(drawn.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(drawn.height(), c.expected.height(), 1e-9);
    }

    // The mark in a rectangle twice as wide as tall fills its height and is centred across.
    const QRectF wide = BrandMark().path({0, 0, 200, 100}).boundingRect();
    EXPECT_NEAR(wide.center().x(), 100, 0.01);
    // At height 100 the mark's box is 74.77 wide. These are limits and not equalities because the
    // ink is narrower than its box.
    EXPECT_GE(wide.left(), 100 - 74.77 / 2 - 1e-6);
    EXPECT_LE(wide.right(), 100 + 74.77 / 2 + 1e-6);
    EXPECT_NEAR(wide.top(), 4, 0.01); // the nib spans 40 to 960 of its 1000 units
    EXPECT_NEAR(wide.bottom(), 96, 0.01);
    // Twice as tall as wide: fills the width and is centred down.
    const QRectF tall = BrandMark().path({0, 0, 100, 200}).boundingRect();
    // Here the width sets the scale, about 0.1337. The box is then 133.7 high and starts near
    // 33.1, and the nib's 40 units of space above it put the ink's top near 38.5.
    const double s = 100 / 747.7;
    EXPECT_NEAR(tall.top(), 100 - 500 * s + 40 * s, 0.01);
    EXPECT_NEAR(tall.left(), 60 * s, 0.01);
    EXPECT_NEAR(tall.right(), 687.7 * s, 0.01);
}

TEST(BrandShape, SizeForAProposal) {
    struct Case {
        const char* name;
        // Mark and wordmark are both stored as a plain BrandShape, so sizeThatFits has to work
        // from what a BrandShape carries.
        BrandShape shape;
        ProposedViewSize proposal;
        QSizeF expected;
    };
    const BrandMark mark;
    const BrandWordmark wordmark;
    // An infinite side counts as one not proposed, and with neither side given the height is 16.
    // With one side the other follows from the aspect ratio, 0.7477 for the mark. With both, the
    // tighter side wins: {100, 20} gives 20 * 0.7477 = 14.954 wide, while {100, 500} keeps the
    // width of 100.
    const Case cases[] = {
        {"mark, nothing proposed", mark, {}, {16 * 0.7477, 16}},
        {"wordmark, nothing proposed", wordmark, {}, {16 * 3.6708, 16}},
        {"mark, wide proposal", mark, {100, 20}, {14.954, 20}},
        {"mark, width only", mark, {10, std::nullopt}, {10, 10 / 0.7477}},
        {"mark, height only", mark, {std::nullopt, 50}, {37.385, 50}},
        {"mark, infinite width", mark, {inf, 30}, {0.7477 * 30, 30}},
        {"mark, infinite height", mark, {10, inf}, {10, 10 / 0.7477}},
        {"mark, both infinite", mark, {inf, inf}, {16 * 0.7477, 16}},
        {"mark, taller than needed", mark, {100, 500}, {100, 100 / 0.7477}},
        {"mark, exactly fitting", mark, {74.77, 100}, {74.77, 100}},
        {"wordmark, tall proposal", wordmark, {367.08, 400}, {367.08, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = c.shape.sizeThatFits(c.proposal);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-6);
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-6);
    }
}

TEST(BrandTile, Geometry) {
    // The corner radius grows with the tile, 0.225 of its side at both sizes tested: 7.2 for 32
    // and 43.2 for 192. The border does not: a tile six times as large gets a border four times as
    // wide. The mark is 0.58 of this tile's height and keeps its own aspect ratio.
    const BrandTile small(32);
    EXPECT_DOUBLE_EQ(small.cornerRadius(), 7.2);
    EXPECT_DOUBLE_EQ(small.borderWidth(), 0.5);
    const QRectF frame = small.markFrame();
    EXPECT_NEAR(frame.height(), 18.56, 1e-9);
    EXPECT_NEAR(frame.width(), 18.56 * 0.7477, 1e-9);
    EXPECT_NEAR(frame.center().x(), 16, 1e-9);
    EXPECT_NEAR(frame.center().y(), 16, 1e-9);
    EXPECT_DOUBLE_EQ(BrandTile(192).borderWidth(), 2);
    EXPECT_DOUBLE_EQ(BrandTile(192).cornerRadius(), 43.2);
    // The argument is the tile's origin: half of 10 added to (5, 7) gives the centre (10, 12).
    EXPECT_EQ(BrandTile(10).markFrame({5, 7}).center(), QPointF(10, 12));
}

// Renders go through PNG files, as the snapshots do, and are checked at a few points.
class BrandRenderTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApp(); }

    QImage roundTrip(const QImage& image, const char* name) {
        const QString file = QString::fromStdString((dir / name).string());
        // EXPECT is used because the ASSERT macros need a function returning void. After a failure
        // the image comes back empty, and the caller's ASSERT on its size ends that test before
        // pixels are read.
        EXPECT_TRUE(image.save(file, "PNG"));
        QImage loaded(file);
        EXPECT_FALSE(loaded.isNull());
        return loaded.convertToFormat(QImage::Format_ARGB32);
    }

    // The shape filled with ink on paper, `height` points high.
    QImage onPaper(const BrandShape& shape, double height, Appearance appearance) {
        const QSizeF size = shape.sizeThatFits({std::nullopt, height});
        // Rounded up so that no ink is cut off: 74.77 becomes 75 and 367.08 becomes 368. The path
        // below is still laid out in the unrounded size, which keeps its scale exact.
        QImage image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))),
                     QImage::Format_ARGB32);
        image.fill(Theme::paper().resolved(appearance));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default pen would stroke the outline in black as well, thickening the shape and
        // narrowing its holes.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::ink().resolved(appearance));
        painter.drawPath(shape.path(QRectF(QPointF(0, 0), size)));
        return image;
    }

    testing::TempDir dir;
};

QColor pixel(const QImage& image, double x, double y) {
    // Truncation picks the pixel that contains the point, so x = 37.385 reads column 37.
    return image.pixelColor(int(x), int(y));
}

TEST_F(BrandRenderTest, TileInBothAppearances) {
    // Both brand colours are resolved for light and then swapped for the dark tile, so the dark
    // case expects these same two colours with ground and mark exchanged.
    const QColor ink = Theme::brandInk().resolved(Appearance::light);
    const QColor paper = Theme::brandPaper().resolved(Appearance::light);
    struct Case {
        Appearance appearance;
        const char* file;
        QColor ground;
        QColor mark;
    };
    for (const Case& c : {Case{Appearance::light, "tile-light.png", ink, paper},
                          Case{Appearance::dark, "tile-dark.png", paper, ink}}) {
        SCOPED_TRACE(c.file);
        const double size = 64, ratio = 2;
        const QImage image = roundTrip(BrandTile(size).render(c.appearance, ratio), c.file);
        ASSERT_EQ(image.size(), QSize(128, 128));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
        EXPECT_EQ(pixel(image, 12, 64), c.ground);
        EXPECT_EQ(pixel(image, 64, 120), c.ground);
        // Mark points in outline units, mapped through the mark's frame in pixels.
        const QRectF frame = BrandTile(size).markFrame();
        // Pixels per outline unit: the outline is 1000 units high, the frame is measured in
        // points, and ratio turns points into pixels.
        const double s = frame.height() / 1000 * ratio;
        const auto at = [&](double x, double y) {
            return pixel(image, frame.x() * ratio + x * s, frame.y() * ratio + y * s);
        };
        EXPECT_EQ(at(373.85, 200), c.mark);   // the nib's shoulder
        EXPECT_EQ(at(200, 500), c.mark);      // its left flank
        // Under the winding rule an inner contour stays open only if it runs against the outer
        // one. A hole drawn in the wrong direction would fill up and fail here.
        EXPECT_EQ(at(373.85, 430), c.ground); // the breather hole
        EXPECT_EQ(at(30, 100), c.ground);     // beside the nib
    }
}

TEST_F(BrandRenderTest, MarkAndWordmarkInBothAppearances) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const QColor ink = Theme::ink().resolved(appearance);
        const QColor paper = Theme::paper().resolved(appearance);

        const QImage mark =
            roundTrip(onPaper(BrandMark(), 100, appearance), dark ? "mark-dark.png" : "mark-light.png");
        ASSERT_EQ(mark.size(), QSize(75, 100));
        EXPECT_EQ(pixel(mark, 1, 1), paper);
        // At a height of 100 one pixel covers 10 outline units, so this is the shoulder point
        // (373.85, 200) of the tile test, and row 43 below is the hole at 430.
        EXPECT_EQ(pixel(mark, 37.385, 20), ink);
        EXPECT_EQ(pixel(mark, 37.385, 43), paper); // the breather hole

        const QImage word = roundTrip(onPaper(BrandWordmark(), 100, appearance),
                                      dark ? "wordmark-dark.png" : "wordmark-light.png");
        ASSERT_EQ(word.size(), QSize(368, 100));
        // The points on the letters keep well inside a stroke or a gap, because antialiased edge
        // pixels would match neither colour exactly.
        EXPECT_EQ(pixel(word, 269.09, 43.4), ink);   // the first l
        EXPECT_EQ(pixel(word, 278.29, 43.4), paper); // between the two l's
        EXPECT_EQ(pixel(word, 103.09, 54.4), paper); // inside the o
        EXPECT_EQ(pixel(word, 86.3, 54.4), ink);     // the o's left side
        EXPECT_EQ(pixel(word, 5, 90), paper);
    }
}

} // namespace
} // namespace corvelle
