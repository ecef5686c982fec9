/*
 * Draws the named symbols into small transparent images and inspects the resulting pixels. For
 * each listed name it checks that the symbol is known, has a box as high as the point size, and
 * paints inside that box. A separate test reads single pixels of the filled check circle to tell a
 * cut-out check from a painted one. Unknown names are expected to give an empty box and paint
 * nothing, without any error, which is why the list of names has to be kept in step with the
 * views.
 */
#include "CorvelleShared/Theme/Symbols.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Every name a view asks for; a name dropped from the drawings would draw nothing at all.
constexpr QStringView symbolNames[] = {
    u"accessibility",
    u"app.dashed",
    u"apple.logo",
    u"arrow.clockwise.circle.fill",
    u"arrow.counterclockwise",
    u"arrow.down.circle.fill",
    u"arrow.down.right",
    u"arrow.right",
    u"arrow.triangle.2.circlepath",
    u"arrow.up",
    u"arrow.up.and.down.text.horizontal",
    u"arrow.up.forward.app",
    u"arrow.up.right",
    u"arrow.up.to.line",
    u"arrow.uturn.right",
    u"arrowshape.turn.up.left.fill",
    u"battery.75percent",
    u"bell.badge.fill",
    u"bolt",
    u"bubble.left.and.text.bubble.right",
    u"chart.bar.fill",
    u"checkmark",
    u"checkmark.bubble",
    u"checkmark.circle",
    u"checkmark.circle.fill",
    u"checkmark.seal",
    u"chevron.down",
    u"chevron.left",
    u"chevron.left.forwardslash.chevron.right",
    u"chevron.right",
    u"circle",
    u"clock",
    u"cloud",
    u"cube",
    u"cursorarrow.click",
    u"cursorarrow.rays",
    u"display",
    u"doc.on.clipboard",
    u"doc.on.doc",
    u"envelope",
    u"envelope.fill",
    u"exclamationmark",
    u"exclamationmark.circle.fill",
    u"exclamationmark.triangle.fill",
    u"hand.raised",
    u"hand.raised.fill",
    u"hand.thumbsup",
    u"hand.thumbsup.fill",
    u"house",
    u"info.circle",
    u"info.circle.fill",
    u"keyboard",
    u"lightbulb",
    u"lightbulb.fill",
    u"lock.fill",
    u"lock.shield",
    u"macwindow",
    u"magnifyingglass",
    u"minus.circle.fill",
    u"number",
    u"paperplane",
    u"paperplane.fill",
    u"pause.fill",
    u"pencil.line",
    u"person.badge.key.fill",
    u"person.badge.plus",
    u"person.crop.circle",
    u"person.fill",
    u"person.wave.2",
    u"plus",
    u"power",
    u"questionmark.app.dashed",
    u"rectangle.portrait.and.arrow.forward",
    u"rectangle.portrait.and.arrow.right",
    u"scissors",
    u"slider.horizontal.3",
    u"sparkle",
    u"sparkles",
    u"square.grid.2x2",
    u"terminal",
    u"text.alignleft",
    u"text.bubble.fill",
    u"text.cursor",
    u"timer",
    u"trash.fill",
    u"tray",
    u"tray.arrow.up",
    u"tray.fill",
    u"wand.and.sparkles",
    u"wifi",
    u"xmark",
};

// Counts any pixel that is not fully transparent, so the faint edge pixels of antialiasing count
// too. The comparison adds 1 or 0.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// The image starts transparent, so everything `paintedPixels` finds comes from the symbol. At the
// 20 points used here a 48 pixel square leaves room around the box, where spilled paint would show
// up.
QImage rendered(QStringView name, double pointSize, Symbols::Weight weight) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Symbols::paint(painter, name, QRectF(0, 0, 48, 48), pointSize, weight, Qt::black, Qt::green);
    // Painting ends before the image is handed out, so no painter is still active on it.
    painter.end();
    return image;
}

TEST(Symbols, EveryNameHasABoxAndDrawsInIt) {
    testing::ensureGuiApp();
    for (const QStringView name : symbolNames) {
        // Adds the symbol's name to a failure, which would otherwise not tell which turn of the
        // loop it came from.
        SCOPED_TRACE(name.toString().toStdString());
        EXPECT_TRUE(Symbols::has(name));
        const QSizeF box = Symbols::size(name, 20);
        EXPECT_GT(box.width(), 0);
        // The height is the point size for every symbol; only the width depends on the drawing.
        EXPECT_EQ(box.height(), 20);
        const QImage image = rendered(name, 20, Symbols::Weight::regular);
        EXPECT_GT(paintedPixels(image), 0);
        // Nothing spills far outside the box centred in the image.
        const QRect inside = QRectF(QPointF(24 - box.width() / 2, 24 - box.height() / 2), box)
                                 .toAlignedRect()
                                 .adjusted(-4, -4, 4, 4);
        // Equal counts mean that no painted pixel lies outside `inside`. For a box of 20 by 20 the
        // centred rectangle starts at 14, and the margin of 4 widens it to pixels 10 to 37 on both
        // axes. Where a wide box reaches past the image, `copy` fills in transparent pixels, which
        // do not count.
        EXPECT_EQ(paintedPixels(image.copy(inside)), paintedPixels(image));
    }
}

// With equal colours a check painted on the disc could not be seen, so it is left out of the disc
// and the background shows through. With two colours the primary paints the check and the
// secondary the disc.
TEST(Symbols, AFilledCheckCircleInOneColourShowsItsCheckThroughAndInTwoDrawsItOnTheDisc) {
    testing::ensureGuiApp();
    struct Case {
        QColor primary, secondary;
        // Expected pixels: `onTheCheck` lies on the stroke of the check, `beside` on the disc next
        // to it. `qRgb` values are fully opaque, so both points must be clear of antialiased
        // edges.
        QRgb onTheCheck, beside;
    };
    const Case cases[] = {
        {Qt::white, Qt::white, qRgba(0, 0, 0, 0), qRgb(255, 255, 255)},
        {Qt::white, Qt::green, qRgb(255, 255, 255), qRgb(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondary.name().toStdString());
        // The symbol is drawn at 100 points into 100 pixels, so the fixed coordinates read below
        // hold only for this size.
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Symbols::paint(painter, u"checkmark.circle.fill", QRectF(0, 0, 100, 100), 100,
                       Symbols::Weight::regular, c.primary, c.secondary);
        painter.end();
        EXPECT_EQ(image.pixel(44, 68), c.onTheCheck); // the check's corner
        EXPECT_EQ(image.pixel(50, 40), c.beside);
    }
}

TEST(Symbols, UnknownNamesHaveNoBoxAndDrawNothing) {
    testing::ensureGuiApp();
    // The lookup takes exact names: a known name with a trailing dot or with a capital letter is
    // unknown, not a near match.
    for (const QStringView name : {u"", u"no.such.symbol", u"checkmark.", u"Checkmark"}) {
        SCOPED_TRACE(name.toString().toStdString());
        EXPECT_FALSE(Symbols::has(name));
        EXPECT_EQ(Symbols::size(name, 20), QSizeF(0, 0));
        EXPECT_EQ(paintedPixels(rendered(name, 20, Symbols::Weight::bold)), 0);
    }
}

} // namespace
} // namespace corvelle
