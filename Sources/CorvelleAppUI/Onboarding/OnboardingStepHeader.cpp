/*
 * Lays out and paints a heading line by line and keeps a small cache of title pictures drawn ahead
 * of time. drawTitleAhead() puts an empty entry in the cache, has the picture drawn on a helper
 * thread and queues it back to the main thread. paint() looks for the entry under the same key and
 * blends it, or draws the text if the picture is not ready or would not match. The cache has no
 * lock, so it is read and changed on the main thread alone; the helper thread works on copies.
 */
#include "CorvelleAppUI/Onboarding/OnboardingStepHeader.h"

#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvellePlatform/BackgroundWork.h"
#include "CorvelleUIKit/Drawing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <deque>

namespace corvelle {

namespace {

// height() and paint() both use these two values; a change made in just one of them would make the
// measured height differ from what is painted.
constexpr double spacing = 6;
constexpr double subtitleWidth = 560;

QFont eyebrowFont() {
    QFont font = Drawing::font(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    return font;
}

QFont titleFont() {
    QFont font = Theme::serif(34);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

// Rounded up, so a height of 40.2 counts as 41. Whole line heights also help the title's corner
// land on whole pixels, which paintTitlePicture() insists on.
double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

// Pixels around a title picture for what its glyphs draw past their line.
constexpr int titleMargin = 16;
// The hints the header's kept pictures are drawn with, which the title picture is drawn with too
// (a smooth transform aside: the picture lands pixel for pixel).
constexpr QPainter::RenderHints titleHints = QPainter::Antialiasing | QPainter::TextAntialiasing;

// What tells one title picture from another. The appearance enters through the resolved ink
// colour. Width and scale are compared exactly, so a picture is found only if it was asked for
// with the very values used when painting.
struct TitleKey {
    QString title;
    Qt::AlignmentFlag alignment;
    double width;
    QRgb ink;
    double scale;
    bool operator==(const TitleKey&) const = default;
};

struct TitlePicture {
    TitleKey key;
    QImage image; // null while it is being drawn
};

// The titles drawn or being drawn, the latest last; a few, as a window shows one page and makes
// the next.
std::deque<TitlePicture>& titlePictures() {
    static std::deque<TitlePicture> pictures;
    return pictures;
}

// Also finds an entry that is still being drawn, so callers have to check for a null image. The
// pointer is good until that entry is dropped from the deque.
TitlePicture* findTitle(const TitleKey& key) {
    auto& pictures = titlePictures();
    const auto found =
        std::find_if(pictures.begin(), pictures.end(), [&](const TitlePicture& p) { return p.key == key; });
    return found == pictures.end() ? nullptr : &*found;
}

QRectF titleLine(const QRectF& rect, double y) {
    return QRectF(rect.left(), y, rect.width(), lineHeight(titleFont()));
}

// Whatever is not centred becomes left, the default AlignLeading included.
Qt::Alignment horizontalOf(Qt::AlignmentFlag alignment) {
    return alignment == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

// The title drawn on nothing at `scale`, its line's top left corner `titleMargin` pixels in.
QImage drawTitle(const TitleKey& key, const QFont& font) {
    const double height = lineHeight(font);
    // The margin is in pixels and is added after scaling: 560 points at scale 2 give 1120 + 32 =
    // 1152 pixels across.
    QImage image(int(std::ceil(key.width * key.scale)) + 2 * titleMargin,
                 int(std::ceil(height * key.scale)) + 2 * titleMargin, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(titleHints);
    // With the device pixel ratio set, the painter works in points, so the margin is divided by
    // the scale: 16 pixels are 8 points at scale 2.
    painter.translate(titleMargin / key.scale, titleMargin / key.scale);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(key.ink));
    painter.drawText(QRectF(0, 0, key.width, height), horizontalOf(key.alignment) | Qt::AlignVCenter,
                     key.title);
    return image;
}

quint64 blendedTitles = 0;

// Blends the title's picture where `painter` would draw the title in `line`, when it lands there
// pixel for pixel; whether it did.
bool paintTitlePicture(QPainter& painter, const TitleKey& key, const QRectF& line) {
    const TitlePicture* picture = findTitle(key);
    // The picture was drawn on an image at full opacity, with source-over and titleHints. A
    // painter set up differently would give the text other pixels, so the blend is refused and the
    // caller draws the text.
    if (!picture || picture->image.isNull() || !painter.device() ||
        painter.device()->devType() != QInternal::Image || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        (painter.renderHints() & ~QPainter::SmoothPixmapTransform) != titleHints)
        return false;
    // Rotation, shear or another scale would resample the picture. The logical DPI has to agree
    // too, as Qt works out the pixel size of a font given in points from it.
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != key.scale || device.m22() != key.scale ||
        painter.device()->logicalDpiY() != picture->image.logicalDpiY())
        return false;
    // At scale 2, a corner at y 10.5 lands on pixel 21 and passes; one at 10.25 lands on 20.5,
    // between pixels, and the picture would be smeared.
    const QPointF corner = device.map(line.topLeft());
    if (corner.x() != std::round(corner.x()) || corner.y() != std::round(corner.y()))
        return false;
    // Steps back by the margin, in points, to undo the shift made in drawTitle().
    painter.drawImage(line.topLeft() - QPointF(titleMargin, titleMargin) / key.scale, picture->image);
    ++blendedTitles;
    return true;
}

// Both the drawing ahead and the lookups build their key here, so the two cannot drift apart.
TitleKey titleKey(const OnboardingStepHeader& header, double width, Appearance appearance, double scale) {
    return {header.title, header.alignment, width, Theme::ink().resolved(appearance).rgba(), scale};
}

} // namespace

void OnboardingStepHeader::drawTitleAhead(double width, Appearance appearance, double scale) const {
    const TitleKey key = titleKey(*this, width, appearance, scale);
    // An entry whose picture is still on its way counts as found, so repeated calls do not start
    // the same drawing again.
    if (title.isEmpty() || width <= 0 || findTitle(key))
        return;
    auto& pictures = titlePictures();
    // Added before the work starts, so that the finished picture has an entry to go to. Beyond
    // four entries the oldest go first, whether or not their picture has arrived.
    pictures.push_back({key, QImage()});
    while (pictures.size() > 4)
        pictures.pop_front();
    // Handed back through an object of the main thread, which may be gone by then.
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    if (!app)
        return;
    // The key and the font are copied into the work, so the helper thread never touches this
    // header, which may be gone before the drawing is done.
    BackgroundWork::start([key, font = titleFont(), app] {
        QImage image = drawTitle(key, font);
        QMetaObject::invokeMethod(
            app.data(),
            [key, image = std::move(image)] {
                // Looked up afresh, because the entry may have been pushed out in the meantime;
                // the picture is then simply let go.
                if (TitlePicture* picture = findTitle(key))
                    picture->image = image;
            },
            Qt::QueuedConnection);
    });
}

bool OnboardingStepHeader::hasTitlePicture(double width, Appearance appearance, double scale) const {
    const TitlePicture* picture = findTitle(titleKey(*this, width, appearance, scale));
    return picture && !picture->image.isNull();
}

quint64 OnboardingStepHeader::titlePicturesBlended() {
    return blendedTitles;
}

double OnboardingStepHeader::height(double width) const {
    double h = lineHeight(eyebrowFont()) + spacing + lineHeight(titleFont());
    // The second gap belongs to the subtitle, so a heading without one ends with the title's line.
    if (subtitle)
        h += spacing +
             OnboardingSceneText::block(*subtitle, Drawing::font(14), std::min(width, subtitleWidth), 2)
                 .size()
                 .height();
    return h;
}

void OnboardingStepHeader::paint(QPainter& painter, const QRectF& rect, Appearance appearance,
                                 bool withTitle) const {
    painter.save();
    const Qt::Alignment horizontal = alignment == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    double y = rect.top();
    painter.setFont(eyebrowFont());
    painter.setPen(Theme::accentText().resolved(appearance));
    const double eyebrowHeight = lineHeight(eyebrowFont());
    painter.drawText(QRectF(rect.left(), y, rect.width(), eyebrowHeight), horizontal | Qt::AlignVCenter,
                     eyebrow.toUpper());
    y += eyebrowHeight + spacing;
    painter.setFont(titleFont());
    painter.setPen(Theme::ink().resolved(appearance));
    const double titleHeight = lineHeight(titleFont());
    // The scale comes from the painter and the width from `rect`, so a header painted at another
    // size than it was drawn ahead for falls back to text.
    if (withTitle && !paintTitlePicture(
                         painter, titleKey(*this, rect.width(), appearance, painter.deviceTransform().m11()),
                         titleLine(rect, y)))
        painter.drawText(titleLine(rect, y), horizontal | Qt::AlignVCenter, title);
    // The title's space is taken even when `withTitle` is false, which keeps the subtitle in the
    // same place either way.
    y += titleHeight + spacing;
    if (subtitle) {
        const double width = std::min(rect.width(), subtitleWidth);
        const TextBlock block = OnboardingSceneText::block(*subtitle, Drawing::font(14), width, 2);
        // The subtitle's box is centred by hand: in a `rect` 800 wide starting at 0, a box of 560
        // starts at 400 - 280 = 120.
        const double left = horizontal == Qt::AlignHCenter ? rect.center().x() - width / 2 : rect.left();
        block.paint(painter, QPointF(left, y), Theme::ink2().resolved(appearance));
    }
    painter.restore();
}

} // namespace corvelle
