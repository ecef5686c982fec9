#pragma once

#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleUIKit/LayerCache.h"

#include <QImage>
#include <QTextLayout>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace corvelle {

// What the suggestion card and the agent review card share: their background, the tinted text
// well, the footer hairline, a block of wrapped styled text, the height-capped scroller and the
// buttons.
namespace CardChrome {

inline constexpr double cornerRadius = 16;
inline constexpr double width = 400;
// How far the background's shadows reach around the card.
inline constexpr double shadowReach = 60;

// The accent for text and marks on the card (Theme.accentText in both appearances).
QColor accentText(Appearance appearance);
// Shadow around the card (never under it), the material or, in a snapshot or unblended, an
// opaque fill (unblended without the shadow), the accent wash from the top-leading corner, the
// accent rim and in dark mode an inner highlight. The shadows stretch one blurred image of each,
// so that no height blurs anew.
void paintBackground(QPainter& painter, const QRectF& card, const EnvironmentValues& environment);
// The same in steps, each drawn over the ones before: the shadow, the material, the wash, the
// rims. Drawn in order into one picture, in turns of the event loop apart, they make its pixels.
inline constexpr int backgroundSteps = 4;
void paintBackgroundStep(QPainter& painter, const QRectF& card, const EnvironmentValues& environment,
                         int step);
// Whether the background kept for one card can be drawn for another of the same width by
// stretching its middle (stretchBackground): both are tall enough for the rows between their
// corners' bands.
bool stretchesBackground(const QRectF& drawn, const QRectF& card);
// The background kept in `layer` (paintBackground for `drawn`, in the layer's coordinates) drawn
// for `card`, a card of the same width at another height: the bands of the corners, their
// shadows and the shadow's drop as they are, the rows between them, which differ only by the
// wash's faint slant, stretched to the new height.
void stretchBackground(QPainter& painter, const LayerCache& layer, const QRectF& drawn, const QRectF& card);
// The rounded, softly tinted well behind a text body.
void paintWell(QPainter& painter, const QRectF& well, Appearance appearance);
// A hairline 0.5 points high across [left, right] with its top at y.
void paintHairline(QPainter& painter, double left, double right, double y, Appearance appearance);

// A button of the cards' footers.
struct Button {
    enum class Kind { secondary, primary };
    Kind kind = Kind::secondary;
    QString title;
    QString keycap;            // empty: none
    bool enabled = true;       // takes clicks
    bool active = true;        // full colour (primary); desaturated and dimmed otherwise
    bool showsShadow = true;   // primary only
    double restingFill = 0.06; // secondary: primary colour at this opacity
    double hoverFill = 0.1;
    double horizontalPadding = 10;
    double spacing = 6;

    QSizeF size() const;
    void paint(QPainter& painter, const QRectF& rect, bool hovering, double pressScale,
               const EnvironmentValues& environment) const;
};

} // namespace CardChrome

// A block of styled text wrapped to a width, laid out once; lines `lineSpacing` points apart.
// With `shownHeight`, only the lines that start within that height are laid out at first (a long
// text's first screenful costs a fraction of all its lines); the rest when size() asks for them.
class TextBlock {
public:
    TextBlock(const QString& text, const QList<QTextLayout::FormatRange>& formats, const QFont& font,
              double width, double lineSpacing, double shownHeight = std::numeric_limits<double>::infinity());

    // The whole text's size, every line laid out.
    QSizeF size() const;
    // The size of the lines laid out so far: all of them, or at least those starting within
    // `height`, as layOutTo() last asked.
    QSizeF laidOutSize() const { return laid_->size; }
    bool isComplete() const { return laid_->complete; }
    // Lays out at least the lines that start within `height`.
    void layOutTo(double height) const;
    // Told apart from every other block made in this process: what a kept picture of it shows.
    quint64 id() const { return id_; }
    // Draws from the top left; text without a colour of its own takes `color`. With `visible` (in
    // the painter's coordinates) only the lines inside it are drawn; only lines laid out are drawn.
    void paint(QPainter& painter, QPointF topLeft, const QColor& color, const QRectF& visible = {}) const;

private:
    struct Laid {
        QTextLayout layout;
        double width = 0;
        double lineSpacing = 0;
        double until = 0; // the height the lines were laid out to
        QSizeF size;
        bool complete = false;
    };
    void layOut(double until) const;

    std::shared_ptr<Laid> laid_;
    quint64 id_;
};

// A scroll area capped in height: as tall as its content up to `maxHeight`, then scrolling, with
// its last 22 points fading out (unless it is told not to fade). It can keep the end of growing
// content in view.
class CappedScroll {
public:
    static constexpr double fadeHeight = 22;

    bool fades() const { return fades_; }
    void setFades(bool fades) { fades_ = fades; }

    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double value);
    double contentHeight() const { return contentHeight_; }
    // A new content height; with `followsEnd`, growth past the cap scrolls to the end.
    void setContentHeight(double height, bool followsEnd);
    double offset() const { return offset_; }
    void scrollBy(double delta);
    void scrollToTop() { offset_ = 0; }
    bool isScrollable() const { return contentHeight_ > maxHeight_; }
    // The scroller's height: min(cap, max(content, 1)); in a snapshot the content cut at the cap.
    double height() const;

    // Draws the visible part of the content into `viewport`. `drawContent` draws the content from
    // (0, 0), given the part of it that shows; `shimmer` sweeps its band over it at that travel.
    void paint(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
               const std::function<void(QPainter&, const QRectF&)>& drawContent,
               std::optional<double> shimmer = std::nullopt, bool reduceMotion = false,
               bool showIndicator = false) const;

    // The two halves of paint(), for a caller that keeps the content's layer between frames: the
    // content drawn into a layer of the viewport's size at `scale` device pixels a point, and that
    // layer shown in the viewport with the shimmer, the fade and the indicator.
    static double layerScale(const QPainter& painter);
    // How far the content is drawn shifted up in the layer: the offset, none in a snapshot.
    double layerShift(const EnvironmentValues& environment) const;
    QImage contentLayer(double scale, QSizeF viewport, const EnvironmentValues& environment,
                        const std::function<void(QPainter&, const QRectF&)>& drawContent) const;
    // The content's layer kept in `layer`, its last points faded as paintLayer() fades them: drawn
    // anew only when what the content shows (`key`), the scale, the viewport, the scroll or the
    // fade changed.
    const QImage& contentLayer(LayerCache& layer, quint64 key, double scale, QSizeF viewport,
                               const EnvironmentValues& environment,
                               const std::function<void(QPainter&, const QRectF&)>& drawContent) const;
    // Whether that layer would be found kept, nothing drawn.
    bool keepsContentLayer(const LayerCache& layer, quint64 key, double scale, QSizeF viewport,
                           const EnvironmentValues& environment) const;
    void paintLayer(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
                    QImage layer, std::optional<double> shimmer = std::nullopt, bool reduceMotion = false,
                    bool showIndicator = false) const;
    // paintLayer() in steps, for a caller that keeps the finished layer: the fade over the last
    // points of a layer of the viewport's size, then the layer shown with the indicator.
    void fadeLayerEnd(QImage& layer, QSizeF viewport, const EnvironmentValues& environment) const;
    // With `shimmer`, its band sweeps over the layer at that travel.
    void showLayer(QPainter& painter, const QRectF& viewport, const EnvironmentValues& environment,
                   const QImage& layer, bool showIndicator = false,
                   std::optional<double> shimmer = std::nullopt, bool reduceMotion = false) const;

private:
    // Whether the layer's last points fade: long content, and every snapshot.
    bool fadesEnd(const EnvironmentValues& environment) const;
    // What the content's layer shows for the content's `key`: the scroll and the fade besides.
    quint64 contentKey(quint64 key, const EnvironmentValues& environment) const;
    static void fadeEnd(QPainter& painter, QSizeF viewport);

    double maxHeight_ = 340;
    bool fades_ = true;
    double contentHeight_ = 0;
    double offset_ = 0;
};

} // namespace corvelle
