#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "KitTestSupport.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace corvelle {
namespace {

using MenuBarIcon::Picture;

// A panel of the tray's colour with the icon on it.
QImage composite(const QImage& icon, const QColor& panel) {
    QImage image(icon.size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(icon.devicePixelRatio());
    image.fill(panel);
    QPainter painter(&image);
    painter.drawImage(0, 0, icon);
    return image;
}

// The same, kept for people to look at.
QImage onPanel(const QImage& icon, const QColor& panel, const std::string& name) {
    const QImage image = composite(icon, panel);
    testing::keep(image, "menubar-icon-" + name);
    return image;
}

// The WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many of the icon's pixels, on the panel, stand out of it by at least 3:1.
int legiblePixels(const QImage& onPanel, const QColor& panel) {
    int count = 0;
    for (int y = 0; y < onPanel.height(); ++y)
        for (int x = 0; x < onPanel.width(); ++x)
            count += contrast(onPanel.pixelColor(x, y), panel) >= 3;
    return count;
}

// Design points to the icon's pixels: the 21-point canvas across the square, centred down it.
QPoint at(const QImage& image, double x, double y) {
    const double scale = image.width() / MenuBarIcon::canvas.width();
    const double top = (image.height() - MenuBarIcon::canvas.height() * scale) / 2;
    return QPoint(int(std::floor(x * scale)), int(std::floor(top + y * scale)));
}

const QColor darkPanel(0x23, 0x23, 0x26);
const QColor whitePanel(0xff, 0xff, 0xff);

struct PictureCase {
    const char* name;
    Picture picture;
};

inline void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuBarIconRender : public ::testing::TestWithParam<PictureCase>, public testing::GuiAppFirst {};

TEST_P(MenuBarIconRender, ReadsOnDarkAndLightPanelsAtEveryTraySizeAndScale) {
    const auto& c = GetParam();
    for (int size : MenuBarIcon::traySizes) {
        for (qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(size) + "@" + std::to_string(int(scale)) + "x");
            const QImage icon = MenuBarIcon::render(c.picture, size, scale);
            ASSERT_EQ(icon.size(), QSize(int(size * scale), int(size * scale)));
            EXPECT_EQ(icon.devicePixelRatio(), scale);
            const std::string base =
                std::string(c.name) + "-" + std::to_string(size) + "@" + std::to_string(int(scale)) + "x";
            // The mark stands out of either panel by 3:1, light on the dark one and its outline on
            // the white one, over much of what the plain mark shows there (the paused slash cuts
            // a channel through the mark).
            const QImage plain = MenuBarIcon::render(Picture::mark, size, scale);
            for (const auto& [panel, name] : {std::pair(darkPanel, "dark"), std::pair(whitePanel, "white")}) {
                SCOPED_TRACE(name);
                const int legible = legiblePixels(onPanel(icon, panel, base + "-" + name), panel);
                const int plainLegible = legiblePixels(composite(plain, panel), panel);
                EXPECT_GE(legible, plainLegible * 4 / 10)
                    << legible << " of the plain mark's " << plainLegible;
            }
            // The corners stay clear: the panel shows through.
            EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(icon.pixel(icon.width() - 1, 0)), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, MenuBarIconRender,
                         ::testing::Values(PictureCase{"on", Picture::mark},
                                           PictureCase{"paused", Picture::slashed},
                                           PictureCase{"needs", Picture::dotted}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures' own marks, at 48 points on a 2× display, where a point is several pixels.
class MenuBarIconShape : public ::testing::Test, public testing::GuiAppFirst {
protected:
    static int alpha(const QImage& image, double x, double y) { return qAlpha(image.pixel(at(image, x, y))); }
    static QRgb colour(const QImage& image, double x, double y) {
        return qUnpremultiply(image.pixel(at(image, x, y)));
    }
};

TEST_F(MenuBarIconShape, TheMarkIsCentredOrMovedAsideForTheDot) {
    // Leftmost and rightmost columns with ink, in design points.
    auto inkColumns = [](const QImage& image) {
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const double scale = image.width() / MenuBarIcon::canvas.width();
        return std::pair(left / scale, (right + 1) / scale);
    };
    const auto [markLeft, markRight] = inkColumns(MenuBarIcon::render(Picture::mark, 48, 2));
    EXPECT_NEAR((markLeft + markRight) / 2, 10.5, 0.5);
    const auto [dottedLeft, dottedRight] = inkColumns(MenuBarIcon::render(Picture::dotted, 48, 2));
    EXPECT_LT(dottedLeft, 1.0);
    EXPECT_NEAR(dottedRight, 21, 0.3); // the dot reaches the right edge
}

TEST_F(MenuBarIconShape, TheDotSitsInTheLowerRightCornerApartFromTheMark) {
    const QImage image = MenuBarIcon::render(Picture::dotted, 48, 2);
    // The dot spans x 14 to 21 and y 8.5 to 15.5: light inside, its outline dark at its rim.
    EXPECT_EQ(colour(image, 17.5, 12), MenuBarIcon::markColor().rgba());
    EXPECT_LT(QColor(colour(image, 14.25, 12)).lightness(), 60);
    EXPECT_GT(alpha(image, 14.25, 12), 128);
    // The ring 1.5 points around it is cut out of the mark.
    EXPECT_EQ(alpha(image, 13.25, 12), 0);
    EXPECT_EQ(alpha(image, 17.5, 7.75), 0);
}

TEST_F(MenuBarIconShape, PausedIsFadedInsideAWholeOutlineWithAChannelAlongTheSlash) {
    const QImage image = MenuBarIcon::render(Picture::slashed, 48, 2);
    // The light of the mark at 60 %, nothing dark under it; its outline as dark as the plain
    // mark's.
    int lightest = 0, darkest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
            if (pixel.lightness() == 255)
                lightest = std::max(lightest, pixel.alpha());
            if (pixel.lightness() == 0)
                darkest = std::max(darkest, pixel.alpha());
        }
    }
    EXPECT_NEAR(lightest, 153, 2);
    EXPECT_EQ(darkest, MenuBarIcon::outlineColor().alpha());

    // The slash runs from beyond the mark's top left to beyond its bottom right, through the middle.
    const QSizeF mark = QSizeF(15 * 0.7477, 15);
    const double left = (21 - mark.width()) / 2, top = 0.5;
    const QPointF from(left - 1, top + 2), to(left + mark.width() + 1, top + mark.height() - 2);
    const QPointF middle = (from + to) / 2;
    EXPECT_EQ(QColor(colour(image, middle.x(), middle.y())).lightness(), 255);
    // Across it: the visible slash, then the cut channel (1.15 points beyond the outlined slash),
    // then the mark again.
    const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF across(-along.y(), along.x());
    const double outline = 2.0 / (96 / 21.0) * 2; // 4 pixels at 96 pixels
    const double channel = 1.3 / 2 + outline + 1.15 / 2;
    EXPECT_EQ(alpha(image, middle.x() + across.x() * channel, middle.y() + across.y() * channel), 0);
    EXPECT_EQ(alpha(image, middle.x() - across.x() * channel, middle.y() - across.y() * channel), 0);
}

TEST_F(MenuBarIconShape, TheIconDrawsEveryTraySizeAndOthersSharply) {
    const QIcon icon = MenuBarIcon::icon(Picture::mark);
    QList<QSize> expected;
    for (int size : MenuBarIcon::traySizes)
        expected << QSize(size, size);
    EXPECT_EQ(icon.availableSizes(), expected);
    for (const QSize size : {QSize(22, 22), QSize(24, 24), QSize(64, 64)}) {
        const QImage drawn = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn.size(), size);
        EXPECT_EQ(drawn, MenuBarIcon::render(Picture::mark, size.width()));
    }
}

TEST(MenuBarIconStatus, EachStatusHasItsPictureTitleAndOneCachedIcon) {
    testing::ensureGuiApp();
    struct Case {
        SettingsAppStatus status;
        Picture picture;
        const char* label;
    };
    const Case cases[] = {
        {SettingsAppStatus::on(), Picture::mark, "Corvelle: Corvelle is on"},
        {SettingsAppStatus::paused(), Picture::slashed, "Corvelle: Paused"},
        {SettingsAppStatus::needsAccessibility(), Picture::dotted, "Corvelle: Needs Accessibility"},
        {SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn), Picture::dotted,
         "Corvelle: Not signed in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MenuBarIcon::picture(c.status), c.picture);
        EXPECT_EQ(MenuBarIcon::accessibilityLabel(c.status), QString::fromUtf8(c.label));
        // The same object on every request, drawing the status's picture.
        const QIcon& icon = MenuBarIcon::image(c.status);
        EXPECT_EQ(&MenuBarIcon::image(c.status), &icon);
        EXPECT_EQ(icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  MenuBarIcon::render(c.picture, 22));
    }
    // The two statuses that need the user: two icons with the same picture.
    const QIcon& accessibility = MenuBarIcon::image(SettingsAppStatus::needsAccessibility());
    const QIcon& account = MenuBarIcon::image(SettingsAppStatus::needsAccount(SettingsAccountNeed::signIn));
    EXPECT_NE(&accessibility, &account);
    EXPECT_EQ(accessibility.pixmap(16).toImage(), account.pixmap(16).toImage());
}

} // namespace
} // namespace corvelle
