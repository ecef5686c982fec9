/*
 * Draws the parts a floating card is made of: its background, wells, hairlines and buttons, its
 * laid-out text and its scrolling area. The background is painted in ordered steps, and pictures
 * of it are reused at other heights by stretching only the rows between the two ends. Text is laid
 * out only as far down as asked and continued on demand. Scrolled content is first drawn into a
 * layer the size of the viewport, then shimmered, faded at its end and shown with an indicator; a
 * layer can be kept between frames under a key.
 */
#include "CorvelleOverlay/CardChrome.h"

#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace corvelle {

using namespace Drawing;
using namespace OverlayStyle;

namespace CardChrome {

QColor accentText(Appearance appearance) {
    return Theme::accentText().resolved(appearance);
}

namespace {
// Below this far from the card's top and above this far from its bottom, the corners, their
// blurred shadows and the shadow's drop touch nothing: every row there is the same, but for the
// wash's faint slant.
constexpr double stretchBand = cornerRadius + 48;
// A card just tall enough to have every such row once.
constexpr double bandedHeight = 2 * stretchBand + 2;

// Draws `image`, a picture of `drawn` and what lies around it (its top left at `origin`, in the
// coordinates of `drawn`), for `card`, a card of the same width at another height: the bands of
// rows near the top and the bottom edge as they are, the rows between them stretched (smoothly
// or, when they are all the same, each repeated). A card too short for both bands takes each half
// from its nearer edge.
void stretchRows(QPainter& painter, const QImage& image, QPointF origin, const QRectF& drawn,
                 const QRectF& card, bool smoothMiddle) {
    // Pixels of the image per point: image rows are counted in pixels, everything else here in
    // points.
    const double s = image.devicePixelRatio();
    // stretchBand is at least 48, so a card 60 points high gets bands of 30 that meet in its
    // middle and leave nothing to stretch but a rounding gap.
    const double band = std::min(stretchBand, card.height() / 2);
    const int topEnd = std::clamp(int(std::round((drawn.top() + band - origin.y()) * s)), 0, image.height());
    // The lower bound topEnd keeps the two bands from sharing rows when the pictured card is
    // itself short.
    const int bottomStart =
        std::clamp(int(std::round((drawn.bottom() - band - origin.y()) * s)), topEnd, image.height());
    const double x = origin.x() + card.left() - drawn.left(), width = image.width() / s;
    // The top band hangs from the card's top edge and the bottom band from its bottom edge, so
    // what surrounds the card in the picture keeps its distance from each.
    const double top = origin.y() + card.top() - drawn.top();
    const double bottom = origin.y() + bottomStart / s + card.bottom() - drawn.bottom();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(painter, QRectF(x, top, width, topEnd / s), image, QRectF(0, 0, image.width(), topEnd));
    if (bottom > top + topEnd / s) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothMiddle);
        const QRectF middle(x, top + topEnd / s, width, bottom - top - topEnd / s);
        if (smoothMiddle || bottomStart == topEnd) {
            drawImageInBands(painter, middle, image, QRectF(0, topEnd, image.width(), bottomStart - topEnd));
        } else {
            // Each row repeated, only the columns holding anything (a ring's shadows, not the hole
            // between them): the others are clear and would change no pixel. Two clear columns on
            // each side keep a stretched column from taking a neighbour it does not show.
            const QImage rows(image.constScanLine(topEnd), image.width(), bottomStart - topEnd,
                              image.bytesPerLine(), image.format());
            // `rows` borrows the image's memory, and its columns are the image's columns, so only
            // the left and right of each part are used.
            for (const QRect& part : visibleParts({&rows})) {
                // QRect::right() is the last column inside, hence 3 for two clear columns beyond
                // it: columns 10 to 19 become the span from 8 up to, but not including, 22.
                const int left = std::max(0, part.left() - 2),
                          right = std::min(image.width(), part.right() + 3);
                drawImageInBands(painter,
                                 QRectF(x + left / s, middle.top(), (right - left) / s, middle.height()),
                                 image, QRectF(left, topEnd, right - left, bottomStart - topEnd));
            }
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    drawImageInBands(painter, QRectF(x, bottom, width, (image.height() - bottomStart) / s), image,
                     QRectF(0, bottomStart, image.width(), image.height() - bottomStart));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// The card's shadows outside a card of bandedHeight at the origin, never under it (the translucent
// fill is not darkened), at `scale` pixels a point: kept for each look and scale, since the
// shadows of a card of any height are these, their middle rows repeated.
const QImage& shadowRing(bool dark, double scale) {
    // Nothing is ever dropped from this map, and its entries do not move, so the returned
    // reference stays valid. Access is not locked: callers must stay on one thread.
    static std::map<std::pair<bool, double>, QImage> kept;
    // A look and scale asked for the first time gets a null image here, which the next test takes
    // as still to be drawn.
    QImage& ring = kept[{dark, scale}];
    if (!ring.isNull())
        return ring;
    const QRectF card(0, 0, width, bandedHeight);
    const QRectF reach = card.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach);
    ring = QImage((reach.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    ring.setDevicePixelRatio(scale);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the card's top left at the painter's origin, with the reach at negative coordinates
    // around it.
    painter.translate(-reach.topLeft());
    // The reach with the card as a hole in it: the same area as subtracting the card's shape,
    // without the path arithmetic.
    const QPainterPath shape = roundedRect(card, cornerRadius);
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(reach);
    outside.addPath(shape);
    // The clip has to be in place before either shadow is drawn, or they would show through the
    // card's translucent fill.
    painter.setClipPath(outside);
    drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, dark ? 0.45f : 0.1f), 1.5, {0, 0.5});
    drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, dark ? 0.5f : 0.17f), 22, {0, 12});
    return ring;
}
} // namespace

// Paints one layer of the background: 0 is what lies under the card, 1 its fill, 2 the accent
// wash, and any other step its edge lines. Each step paints over the ones before, so they must run
// in ascending order onto the same pixels. The painter's state is restored after each, so a caller
// may pause between them.
void paintBackgroundStep(QPainter& painter, const QRectF& card, const EnvironmentValues& environment,
                         int step) {
    const bool dark = environment.dark();
    const QColor accent = Theme::accent().resolved(environment.appearance);
    const QPainterPath shape = roundedRect(card, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor solid =
        dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f) : QColor::fromRgbF(0.985f, 0.985f, 0.99f);
    if (step == 0) {
        if (environment.translucent) {
            // Rounded to quarters so that nearly equal scales share a ring: 1.3 becomes 1.25.
            // Between 0.5 and 4 there are 15 such scales, so at most 30 rings are kept for the two
            // looks.
            const double scale = std::round(std::clamp(painterScale(painter), 0.5, 4.0) * 4) / 4;
            stretchRows(painter, shadowRing(dark, scale), QPointF(-shadowReach, -shadowReach),
                        QRectF(0, 0, width, bandedHeight), card, false);
        } else {
            // Unblended, the window shows exactly the card's points: each of them opaque, the
            // antialiased edge included.
            fillPixels(painter, pixelRegion(shape), solid);
        }
    } else if (step == 1) {
        // A snapshot or an unblended window gets the opaque colour, as neither shows a blurred
        // backdrop through the card.
        if (environment.snapshot || !environment.translucent)
            painter.fillPath(shape, solid);
        else
            VisualEffectBackground::paint(painter, shape, environment.appearance);
    } else if (step == 2) {
        // On a card of 400 by 200 at the origin the wash runs from the top left corner to (220,
        // 90) and is clear from there on.
        QLinearGradient wash(card.topLeft(),
                             QPointF(card.left() + 0.55 * card.width(), card.top() + 0.45 * card.height()));
        wash.setColorAt(0, withAlpha(accent, dark ? 0.12 : 0.06));
        wash.setColorAt(1, withAlpha(accent, 0));
        painter.fillPath(shape, wash);
    } else {
        // The opacity is multiplied into the painter's own, so a card that is fading keeps its
        // fade. The inner save keeps it from reaching the white line below.
        painter.save();
        painter.setOpacity(painter.opacity() * (dark ? 0.75 : 0.6));
        strokeInside(painter, shape, withAlpha(accent, 0.45), 1);
        painter.restore();

        // One point further in with a radius one point smaller, this line runs parallel to the
        // accent line, corners included.
        if (dark)
            strokeInside(painter, roundedRect(card.adjusted(1, 1, -1, -1), cornerRadius - 1),
                         QColor::fromRgbF(1, 1, 1, 0.06f), 0.5);
    }
    painter.restore();
}

void paintBackground(QPainter& painter, const QRectF& card, const EnvironmentValues& environment) {
    for (int step = 0; step < backgroundSteps; ++step)
        paintBackgroundStep(painter, card, environment, step);
}

// Both heights must leave room for two full bands and at least 2 points between them; otherwise
// rows near the corners would be stretched or cut.
bool stretchesBackground(const QRectF& drawn, const QRectF& card) {
    return drawn.height() >= bandedHeight && card.height() >= bandedHeight;
}

// The layer's bounds must be in the same coordinates as `drawn`, the card it pictures. The middle
// is smoothed because the wash makes its rows differ slightly.
void stretchBackground(QPainter& painter, const LayerCache& layer, const QRectF& drawn, const QRectF& card) {
    stretchRows(painter, layer.image(), layer.bounds().topLeft(), drawn, card, true);
}

void paintWell(QPainter& painter, const QRectF& well, Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    const QPainterPath shape = roundedRect(well, 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, primaryFill(appearance, dark ? 0.06 : 0.035));
    strokeInside(painter, shape, primaryFill(appearance, dark ? 0.08 : 0.06), 0.5);
    painter.restore();
}

// `y` is the top of the line; at half a point it covers a single pixel row on a display of scale
// 2.
void paintHairline(QPainter& painter, double left, double right, double y, Appearance appearance) {
    painter.fillRect(QRectF(left, y, right - left, 0.5), appearance == Appearance::dark
                                                             ? QColor::fromRgbF(1, 1, 1, 0.13f)
                                                             : QColor::fromRgbF(0, 0, 0, 0.09f));
}

namespace {
// Shared by size() and paint(), so the title is measured in the font it is drawn with.
QFont titleFont(const Button& button) {
    return font(12.5, button.kind == Button::Kind::primary ? QFont::DemiBold : QFont::Medium);
}

// `saturation` is a factor: 0.35 turns a saturation of 0.8 into 0.28. Qt reports the hue of a grey
// as -1, which is raised to 0 to be a valid hue again.
QColor desaturated(QColor color, double saturation) {
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    return QColor::fromHslF(std::max(h, 0.0f), float(s * saturation), l, a);
}
} // namespace

// The 11 points are the space above and below together. A font height of 15.2 gives 16 + 11 = 27,
// and a keycap 18 points high raises that to 29.
QSizeF Button::size() const {
    const QFontMetricsF metrics(titleFont(*this));
    double width = std::ceil(metrics.horizontalAdvance(title)) + 2 * horizontalPadding;
    double height = std::ceil(metrics.height()) + 11;
    if (!keycap.isEmpty()) {
        const QSizeF cap = Keycap::size(keycap);
        width += spacing + cap.width();
        height = std::max(height, cap.height() + 11);
    }
    return {width, height};
}

void Button::paint(QPainter& painter, const QRectF& rect, bool hovering, double pressScale,
                   const EnvironmentValues& environment) const {
    const Appearance a = environment.appearance;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales about the centre of the button, so it shrinks in place; the caller's rect is
    // unchanged.
    if (pressScale != 1) {
        painter.translate(rect.center());
        painter.scale(pressScale, pressScale);
        painter.translate(-rect.center());
    }
    const QPainterPath shape = roundedRect(rect, 8);
    QColor textColor;
    if (kind == Kind::primary) {
        const bool lit = enabled && hovering;
        QColor fill = Theme::accent().resolved(a);
        if (lit)
            fill = brightened(fill, 0.06);
        // The lowered opacity holds until the final restore, so the shadow, rim, title and keycap
        // fade along with the fill. The fill is changed before the shadow, which takes its colour
        // from it.
        if (!active) {
            fill = desaturated(fill, 0.35);
            painter.setOpacity(painter.opacity() * 0.55);
        }
        if (enabled && showsShadow)
            drawShadow(painter, shape, withAlpha(fill, lit ? 0.5 : 0.32), lit ? 7 : 4, {0, lit ? 2.5 : 1.5});
        painter.fillPath(shape, fill);
        QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
        rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.4f));
        rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.05f));
        strokeInside(painter, shape, rim, 0.75);
        textColor = Qt::white;
    } else {
        // The secondary look depends on hovering alone; `enabled` and `active` change only the
        // primary one.
        painter.fillPath(shape, primaryFill(a, hovering ? hoverFill : restingFill));
        textColor = withAlpha(primaryLabel(a), 0.85);
    }
    const QFont f = titleFont(*this);
    const QFontMetricsF metrics(f);
    const double titleWidth = std::ceil(metrics.horizontalAdvance(title));
    const QSizeF cap = keycap.isEmpty() ? QSizeF() : Keycap::size(keycap);
    // Title and keycap are centred as one group, with widths rounded as in size(), so a rect of
    // that size leaves equal padding on both sides.
    const double contentWidth = titleWidth + (keycap.isEmpty() ? 0 : spacing + cap.width());
    double x = rect.center().x() - contentWidth / 2;
    painter.setFont(f);
    painter.setPen(textColor);
    // drawText() takes the baseline. With an ascent of 12, a descent of 4 and the centre at 20 it
    // is 24, so the text spans 12 to 28.
    painter.drawText(QPointF(x, rect.center().y() + (metrics.ascent() - metrics.descent()) / 2), title);
    if (!keycap.isEmpty()) {
        x += titleWidth + spacing;
        Keycap::paint(painter, QRectF(x, rect.center().y() - cap.height() / 2, cap.width(), cap.height()),
                      keycap, kind == Kind::primary, a);
    }
    painter.restore();
}

} // namespace CardChrome

TextBlock::TextBlock(const QString& text, const QList<QTextLayout::FormatRange>& formats, const QFont& font,
                     double width, double lineSpacing, double shownHeight)
    : laid_(std::make_shared<Laid>()) {
    // Gives each block constructed here its own number, starting at 1, even when blocks are made
    // on several threads.
    static std::atomic<quint64> made = 0;
    id_ = ++made;
    QTextLayout& layout = laid_->layout;
    // QTextLayout breaks lines at Unicode line separators, not at newline characters.
    layout.setText(DiffText::withLineSeparators(text));
    layout.setFont(font);
    layout.setFormats(QList<QTextLayout::FormatRange>(formats.begin(), formats.end()));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The glyphs shaped for the layout are kept for drawing, which would otherwise shape the lines
    // it draws again.
    layout.setCacheEnabled(true);
    // layOut() reads the width and the spacing, so both are stored first.
    laid_->width = width;
    laid_->lineSpacing = lineSpacing;
    layOut(shownHeight);
}

// Lays the text out afresh from its first line until the lines pass `until`; the line that crosses
// it is included whole. With lines of 16, a spacing of 4 and `until` at 40, y goes 16, 36, 56 and
// three lines are made. At 0 the first line is still made.
void TextBlock::layOut(double until) const {
    // Lines are made in order, so the first ones come out the same however far the layout goes.
    Laid& laid = *laid_;
    QTextLayout& layout = laid.layout;
    double y = 0, widest = 0;
    bool complete = false;
    layout.beginLayout();
    while (y <= until) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            complete = true;
            break;
        }
        line.setLineWidth(laid.width);
        // Spacing goes between lines only, not above the first.
        if (y > 0)
            y += laid.lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    // The loop can stop just after the last line, before createLine() reports the end, so the last
    // line's end is compared with the text's length.
    if (!complete) {
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        complete = last.textStart() + last.textLength() >= layout.text().size();
    }
    layout.endLayout();
    laid.until = until;
    laid.complete = complete;
    // The height covers the lines made so far, and is the whole text's only once `complete` is
    // set.
    laid.size = QSizeF(std::ceil(widest), std::ceil(y));
}

// Asking for the size forces the whole text to be laid out, which gives up the saving for a long
// body.
QSizeF TextBlock::size() const {
    layOutTo(std::numeric_limits<double>::infinity());
    return laid_->size;
}

// Does nothing when the text is complete or was already laid out that far, so it can be called
// before every paint.
void TextBlock::layOutTo(double height) const {
    if (!laid_->complete && height > laid_->until)
        layOut(height);
}

// Draws only lines already made, so layOutTo() must have reached the visible bottom first.
// `visible` is in the painter's coordinates and is moved into the layout's; a null one means no
// limit. Formats with a colour of their own override `color`.
void TextBlock::paint(QPainter& painter, QPointF topLeft, const QColor& color, const QRectF& visible) const {
    painter.save();
    painter.setPen(color);
    // Only the lines that show: a long body draws a screenful, not all of its lines.
    laid_->layout.draw(&painter, topLeft, {}, visible.isNull() ? QRectF() : visible.translated(-topLeft));
    painter.restore();
}

void CappedScroll::setMaxHeight(double value) {
    maxHeight_ = value;
    // With content of 500 and an offset of 220, raising the maximum from 280 to 400 leaves 100 to
    // scroll, so the offset drops to 100.
    offset_ = std::clamp(offset_, 0.0, std::max(0.0, contentHeight_ - maxHeight_));
}

void CappedScroll::setContentHeight(double height, bool followsEnd) {
    contentHeight_ = height;
    // Pins the view to the end of content that grows; the clamp below then covers content that has
    // shrunk or fits.
    if (followsEnd && height > maxHeight_)
        offset_ = height - maxHeight_;
    offset_ = std::clamp(offset_, 0.0, std::max(0.0, contentHeight_ - maxHeight_));
}

void CappedScroll::scrollBy(double delta) {
    if (!isScrollable())
        return;
    offset_ = std::clamp(offset_ + delta, 0.0, contentHeight_ - maxHeight_);
}

// Empty content still counts as one point high.
double CappedScroll::height() const {
    return std::min(maxHeight_, std::max(contentHeight_, 1.0));
}

double CappedScroll::layerScale(const QPainter& painter) {
    const double scale = painterScale(painter);
    return scale > 0 ? scale : 1;
}

// A snapshot shows the content from its top, while the stored offset is left as it is.
double CappedScroll::layerShift(const EnvironmentValues& environment) const {
    return environment.snapshot ? 0 : offset_;
}

namespace {
// The content from (0, 0), given the part of it that shows, drawn shifted up by `shift`.
std::function<void(QPainter&)> shifted(QSizeF viewport, double shift,
                                       const std::function<void(QPainter&, const QRectF&)>& drawContent) {
    // The viewport and shift are copied but `drawContent` is only referred to, so the result must
    // be used while the caller's function still exists.
    return [=, &drawContent](QPainter& p) {
        if (!drawContent)
            return;
        p.save();
        p.translate(0, -shift);
        // With a shift of 50, the content's point at 50 lands on the viewport's top, and the
        // callback is told that its visible part starts at 50.
        drawContent(p, QRectF(0, shift, viewport.width(), viewport.height()));
        p.restore();
    };
}

constexpr QPainter::RenderHints contentHints = QPainter::Antialiasing | QPainter::TextAntialiasing;
} // namespace

// Uses a cache of its own that ends with the call, so the content is drawn each time. The fade is
// left out, because paintLayer() adds it after the shimmer.
QImage CappedScroll::contentLayer(double scale, QSizeF viewport, const EnvironmentValues& environment,
                                  const std::function<void(QPainter&, const QRectF&)>& drawContent) const {
    LayerCache layer;
    return layer.picture(0, scale, QRectF(QPointF(), viewport),
                         shifted(viewport, layerShift(environment), drawContent), contentHints);
}

// The caller's key must stand for whatever else changes the content; the scroll position and the
// fade are mixed in here, so scrolling redraws the layer.
quint64 CappedScroll::contentKey(quint64 key, const EnvironmentValues& environment) const {
    return qHashMulti(0, key, layerShift(environment), fadesEnd(environment));
}

// Tells whether contentLayer() with the same cache and arguments would find its picture already
// there.
bool CappedScroll::keepsContentLayer(const LayerCache& layer, quint64 key, double scale, QSizeF viewport,
                                     const EnvironmentValues& environment) const {
    return layer.keeps(contentKey(key, environment), scale, QRectF(QPointF(), viewport));
}

// The kept layer already has its fade, so it belongs in showLayer(); paintLayer() would fade it a
// second time.
const QImage&
CappedScroll::contentLayer(LayerCache& layer, quint64 key, double scale, QSizeF viewport,
                           const EnvironmentValues& environment,
                           const std::function<void(QPainter&, const QRectF&)>& drawContent) const {
    const bool fading = fadesEnd(environment);
    const auto draw = shifted(viewport, layerShift(environment), drawContent);
    return layer.picture(
        contentKey(key, environment), scale, QRectF(QPointF(), viewport),
        [&](QPainter& p) {
            draw(p);
            if (fading)
                fadeEnd(p, viewport);
        },
        contentHints);
}

void CappedScroll::paint(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
                         const std::function<void(QPainter&, const QRectF&)>& drawContent,
                         std::optional<double> shimmer, bool reduceMotion, bool showIndicator) const {
    if (viewport.isEmpty())
        return;
    paintLayer(painter, viewport, environment,
               contentLayer(layerScale(painter), viewport.size(), environment, drawContent), shimmer,
               reduceMotion, showIndicator);
}

// Takes the layer by value, since shimmer and fade write into it and the caller's image must not
// change. The shimmer comes first so that it fades out with the text.
void CappedScroll::paintLayer(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
                              QImage layer, std::optional<double> shimmer, bool reduceMotion,
                              bool showIndicator) const {
    if (viewport.isEmpty())
        return;
    if (shimmer)
        Shimmer::apply(layer, *shimmer, reduceMotion, environment.appearance);
    fadeLayerEnd(layer, viewport.size(), environment);
    showLayer(painter, viewport, environment, layer, showIndicator);
}

bool CappedScroll::fadesEnd(const EnvironmentValues& environment) const {
    // Long content, and every snapshot, fades over its last 22 points.
    return fades_ && (environment.snapshot || isScrollable());
}

void CappedScroll::fadeEnd(QPainter& painter, QSizeF viewport) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // DestinationIn multiplies what is already drawn by the gradient's alpha, so its black only
    // means "keep". In a viewport 280 high the fade starts at 258, and half is left at 269.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const double h = viewport.height();
    QLinearGradient fade(0, std::max(h - fadeHeight, 0.0), 0, h);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(0, std::max(h - fadeHeight, 0.0), viewport.width(), fadeHeight), fade);
    painter.restore();
}

// Writes into the given image, so calling it twice on the same layer would fade the end twice.
void CappedScroll::fadeLayerEnd(QImage& layer, QSizeF viewport, const EnvironmentValues& environment) const {
    if (!fadesEnd(environment))
        return;
    QPainter p(&layer);
    fadeEnd(p, viewport);
}

void CappedScroll::showLayer(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
                             const QImage& layer, bool showIndicator, std::optional<double> shimmer,
                             bool reduceMotion) const {
    if (viewport.isEmpty())
        return;
    if (shimmer)
        Shimmer::paint(painter, viewport.topLeft(), layer, *shimmer, reduceMotion, environment.appearance);
    else
        drawImageInBands(painter, viewport.topLeft(), layer);
    if (showIndicator && !environment.snapshot && isScrollable()) {
        // Three points stay free at each end. For a viewport and maximum of 280 and content of
        // 560, the track is 274 and the knob 137; at an offset of 140 it starts 71.5 below the
        // top. Very long content would shrink the knob to nothing, hence at least 18.
        const double track = viewport.height() - 6;
        const double knob = std::max(track * maxHeight_ / contentHeight_, 18.0);
        const double y = viewport.top() + 3 + (track - knob) * offset_ / (contentHeight_ - maxHeight_);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsule(QRectF(viewport.right() - 7, y, 4, knob)),
                         primaryFill(environment.appearance, 0.3));
        painter.restore();
    }
}

} // namespace corvelle
