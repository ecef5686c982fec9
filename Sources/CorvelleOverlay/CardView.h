#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleOverlay/OverlayModels.h"
#include "CorvelleUIKit/LayerCache.h"

#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace corvelle {

// The text well's body for each kind of content.
namespace CardBody {
// The streaming rewrite: the partial text, then a space when there is text, then the caret
// (U+258F) in heavy weight and the accent colour.
struct Styled {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
Styled streaming(const QString& partial, Appearance appearance);
// What a screen reader says for the body: "Reading: " and the original, "Rewriting: " and the
// partial text, or "Suggested text" for a ready rewrite (whose text it reads as the value).
QString accessibilityLabel(const CardContent& content);
} // namespace CardBody

// The suggestion card, hosted in the card panel: a header with the brand mark, the title, the
// Changes/Clean switch and the close button; the text well with the original, the streaming
// rewrite or the word diff; the reason for the change; and a footer with the readability figures,
// Dismiss and Accept. It shows its model and reports its size and the user's clicks; it handles
// no keys. The card is 400 points wide inside margins of 16 above, 26 at the sides and 34 below
// (room for its shadow), and hugs the panel's top edge when below the text, its bottom edge when
// above. Its panel never takes the keyboard when it appears; once the user gives the card the
// keyboard (a click on the card outside its buttons), Tab and Shift-Tab go from button to button,
// Space and Return press the one with the focus ring, and Escape dismisses the suggestion.
class CardRootView : public AnimatedRootView {
    Q_OBJECT
public:
    static constexpr double marginTop = 16, marginSide = 26, marginBottom = 34;

    // The parts a pointer can act on.
    enum class Element { none, changes, clean, close, dismiss, accept, body };

    CardRootView(CardModel& model, Clock& clock, QWidget* parent = nullptr);
    ~CardRootView() override;

    CardModel& model() const { return model_; }

    // The card's laid-out size (without margins); empty without content.
    QSizeF cardSize() const { return cardSize_; }
    // Where the card is drawn at that instant, in this view's coordinates.
    QRectF cardRect(Clock::TimePoint now) const;
    QRectF elementRect(Element element) const;
    // The button the keyboard acts on; none until Tab reaches one.
    Element keyboardFocus() const { return keyboardFocus_; }
    // Asked for when the user clicks the card outside its buttons: take the keyboard.
    std::function<void()> requestKeyboard;
    QString title() const;
    // The card.
    QRegion inputRegion(QSize size) const override;
    // The card's rounded shape as it is drawn.
    QRegion drawnRegion(QSize size, Clock::TimePoint now) const override;
    QList<AccessiblePart> accessibleParts() const override;
    // "Close" over the close button.
    QString toolTipAt(QPointF point) const override;

    void paintAt(QPainter& painter, Clock::TimePoint now) override;
    // The kept chrome, when the frame at that instant starts with it.
    std::optional<Underlay> underlay(Clock::TimePoint now, double scale) override;
    void paintOverUnderlay(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    // While the height stands still, only the parts whose animations run change (the texts as
    // they fade in, the body as it cross-fades or shimmers, the switch, the mark and a pressed
    // button) and those the last model change touched (the switch and the body for a new style;
    // the title, the mark and the footer's figures and buttons for applying); any other change
    // repaints the whole card.
    QRegion changedRegion(Clock::TimePoint since, Clock::TimePoint now) const override;
    // The card alone, without its margins, as it would stand in a panel of its own size.
    QImage renderCard(Clock::TimePoint now, double scale);
    // How many layers the card has drawn so far: a model change draws them, frames reuse them.
    quint64 layersDrawn() const { return layersDrawn_; }
    // Makes what drawing a card needs only the first time, before any card is asked for: a sample
    // card reading, rewriting and then ready builds its layers in this card's look, at the scale
    // this card makes its own at, and goes, leaving their fonts, glyphs and shadows made. The first
    // card of a process then costs what any later one does. This card is left as it is. Answers
    // the size of the view the tallest sample card would fill with its text as tall as the well
    // takes.
    QSize prepareFirstDrawing();
    bool isPreparing() const override { return preparePending_; }
    void applyPendingChange() override;
    // How many times the card has laid its body out.
    quint64 bodiesLaidOut() const { return bodiesLaidOut_; }
    void setPreparesInParts(bool inParts) override { inParts_ = inParts; }

protected:
    void environmentChanged() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Metrics;
    // A model change: shown at once, or left to the next turn while preparesInParts_.
    void sync();
    void applyModel();
    // Whether the model asks for a body other than the one laid out.
    bool needsBody() const;
    void layoutBody();
    // Where the card is drawn in a view of that size.
    QRectF cardRect(QSizeF size, Clock::TimePoint now) const;
    // The card at that height, placed as the model says.
    QRectF cardRectOfHeight(QSizeF size, double height) const;
    // paintAt(), leaving out the kept chrome when `chromeShown` (the painter's pixels show it already).
    void paintFrame(QPainter& painter, Clock::TimePoint now, bool chromeShown);
    // A still frame as the snapshots show it: every part drawn anew.
    void paintCard(QPainter& painter, const QRectF& card, Clock::TimePoint now);
    // A frame on screen: every part comes from a layer, except a control that moves (the kept
    // chrome only when it is not `chromeShown` already).
    void paintLayered(QPainter& painter, const QRectF& card, Clock::TimePoint now, bool chromeShown);
    // Builds the layers of the card at rest, at layerScale(), so that a model change does the
    // drawing, not a frame: a frame finds every layer it blends kept, a control that moves aside.
    // When the height starts to move, the settled background is left to the time after the first
    // frame (paintResizingBackground). With a budget (seconds), it draws a step of the background
    // and, once it has drawn something, only the layers whose pixels leave the work inside the
    // budget; answers whether all is made.
    bool prepareLayers(std::optional<double> budget = std::nullopt);
    // The queued work of a change: every layer at once, or a part a turn while preparesInParts_.
    void prepareTurn(bool first);
    // The work a turn does on the layers in parts: with the frame's own, well inside a frame.
    static constexpr double partBudget = 0.001; // seconds
    // What drawing a layer costs a device pixel, about, on a slow processor: a plain fill costs
    // less, the body's glyphs and the chrome's blends more.
    static constexpr double layerCostPerPixel = 2.5e-9; // seconds
    // In parts, the background not kept: its next step drawn (CardChrome::paintBackgroundStep), the
    // first into a cleared picture. Answers false when it is kept.
    bool prepareBackgroundStep(const QTransform& device, const QRectF& card);
    // The pixels a point at which layers are made ahead of frames: those of the last frame drawn,
    // else those of the window the card shows in.
    double layerScale() const;
    // The transform to the device of a frame's painter at `scale` once it stands in the settled
    // card's top left corner, where every layer is drawn from.
    QTransform layerTransform(double scale) const;
    // A part of the card that frames blend from its layer: what it shows (key), the area it draws
    // on in the card's coordinates, the drawing and the opacity it is blended at. A control that
    // moves is drawn anew instead.
    struct LayeredPart {
        LayerCache* layer;
        quint64 key;
        QRectF area;
        std::function<void(QPainter&)> draw;
        double opacity = 1;
        bool moving = false;
    };
    // The layered parts at that instant, in the order frames draw them, the bodies aside.
    std::vector<LayeredPart> layeredParts(Clock::TimePoint now);
    // What the chrome picture shows at that instant: the settled background, the hairline and
    // every layered part that neither moves nor fades then, or with `holding` those parts alone
    // (zero when one of them moves or fades then). Zero while the height moves.
    quint64 chromeKey(const std::vector<LayeredPart>& parts, Clock::TimePoint now,
                      const std::vector<const LayerCache*>* holding = nullptr) const;
    static bool inChrome(const LayeredPart& part) { return !part.moving && part.opacity == 1; }
    // Whether the chrome made while the card was hidden or waited clear shows `parts` as a frame at
    // that instant would draw them and lands where `background` does.
    bool keepsChrome(const LayerCache& background, const std::vector<LayeredPart>& parts,
                     Clock::TimePoint now) const;
    // Draws the chrome picture for that key from the layers, when it is not kept already.
    void makeChrome(quint64 key, const std::vector<LayeredPart>& parts);
    // What the card's parts draw on, in its own coordinates: each with room for its antialiased
    // edge, the accept button's with room for its shadow.
    enum class Part { mark, title, toggle, close, well, rationale, stats, dismiss, accept };
    static constexpr int partCount = 9;
    QRectF area(Part part) const;
    // Where the shimmer's band lies over the well at that instant, in the card's coordinates.
    QRectF shimmerBand(Clock::TimePoint now) const;
    // The pixels around those parts at that instant, in this view's coordinates.
    QRegion regionOf(const std::vector<Part>& parts, Clock::TimePoint now) const;
    // The part an element of the pointer's is drawn in.
    static std::optional<Part> partOf(Element element);
    // The parts of the card, in its own coordinates.
    void paintMark(QPainter& painter, double opacity) const;
    void paintTitle(QPainter& painter) const;
    void paintToggle(QPainter& painter, Clock::TimePoint now) const;
    void paintClose(QPainter& painter, Clock::TimePoint now) const;
    void paintRationale(QPainter& painter) const;
    void paintStats(QPainter& painter) const;
    void paintDismiss(QPainter& painter, Clock::TimePoint now) const;
    void paintAccept(QPainter& painter, Clock::TimePoint now) const;
    Element elementAt(QPointF point) const;
    // What a click on the element does; false when it does nothing now (disabled).
    bool act(Element element);
    // The buttons that act now, in the order Tab visits them.
    std::vector<Element> focusChain() const;
    void moveKeyboardFocus(bool forward);
    void paintFocusRing(QPainter& painter) const;
    CardChrome::Button dismissButton() const;
    CardChrome::Button acceptButton() const;
    PressableStyle* pressFor(Element element);
    // Whether the scroll indicator shows at that instant: for a while after the last scroll.
    bool showsIndicator(Clock::TimePoint now) const;
    // Repaints what the pointer's elements are drawn in (a hover, a press, a scroll).
    void updateElements(std::initializer_list<Element> elements);
    // A part of the card drawn once into a layer at the device's scale, kept until what it shows
    // (`key`), the scale or its place change: `draw` (in the painter's coordinates, within `rect`)
    // through the layer at `opacity`.
    void paintThroughLayer(QPainter& painter, LayerCache& layer, quint64 key, const QRectF& rect,
                           double opacity, const std::function<void(QPainter&)>& draw);
    // The layer for a painter with that transform to the device, drawn anew only when what it
    // shows, the scale or its place changed.
    const LayerCache& layerOf(const QTransform& device, LayerCache& layer, quint64 key, const QRectF& rect,
                              const std::function<void(QPainter&)>& draw);
    // What the background's layer shows: a card of that size in this environment.
    quint64 backgroundKey(const QRectF& card) const;
    // The card and its shadows.
    static QRectF reach(const QRectF& card);
    // The background of `card` (in its own coordinates: at the origin) in its layer, drawn anew
    // only when the card's size or the environment changed.
    const LayerCache& backgroundOf(const QTransform& device, const QRectF& card);
    // The background while the height moves: a settled card's, its middle stretched to `card`
    // (the card's coordinates), from before the change or the new one, whichever is nearer that
    // height. The new one is made after the first frame, in the event loop's time between frames,
    // not by a frame.
    void paintResizingBackground(QPainter& painter, const QRectF& card);
    // Whether the background from before the height's change can serve `card` at that scale.
    bool stretchesFromBefore(const QRectF& card, double scale) const;
    // A body drawn once at full opacity into a layer of the visible well, at the device's scale,
    // its last points faded when it scrolls. Frames blend layers instead of drawing the glyphs
    // again; a layer is kept until the text (a new layout: new text, style or theme), its colour,
    // the well's size, the scroll or the scale change.
    const QImage& bodyLayer(LayerCache& layer, const std::shared_ptr<TextBlock>& body, double scale,
                            const QSizeF& viewport);
    // What a body's layer shows, and whether bodyLayer() would find it kept.
    quint64 bodyKey(const std::shared_ptr<TextBlock>& body) const;
    bool keepsBody(const LayerCache& layer, const std::shared_ptr<TextBlock>& body, double scale,
                   const QSizeF& viewport) const;
    void dropLayers();

    CardModel& model_;
    std::unique_ptr<Metrics> metrics_;

    std::optional<CardContent> shown_;
    DiffText::Style shownStyle_ = DiffText::Style::inlined;
    std::shared_ptr<TextBlock> body_;
    std::shared_ptr<TextBlock> previousBody_;
    LayerCache bodyLayer_;
    LayerCache previousBodyLayer_;
    quint64 generation_ = 0; // of the layout, one more with each sync()
    quint64 environmentGeneration_ = 0;
    LayerCache backgroundLayer_, wellLayer_, titleLayer_, rationaleLayer_, statsLayer_;
    LayerCache markLayer_, toggleLayer_, closeLayer_, dismissLayer_, acceptLayer_;
    // The card without its body and the parts that move or fade, made from the layers above while
    // the card is hidden or waits clear: a frame that repaints a band of the card (the shimmer, the
    // text fading in) blends it, the body and the parts it does not hold, not every layer again.
    // Frames that find it showing something else draw every layer. The layers of the parts it holds.
    LayerCache chromeLayer_;
    std::vector<const LayerCache*> chromeHolds_;
    // The card backgroundLayer_ was last drawn for; the settled background from before the
    // height's change and its card (in the card's own coordinates). Both layers keep their memory
    // for the next change.
    QRectF backgroundCard_;
    LayerCache resizeLayer_;
    QRectF resizeCard_;
    bool settlePending_ = false;
    double lastScale_ = 0; // of the last frame drawn on screen
    bool preparePending_ = false;
    bool inParts_ = false;
    bool syncPending_ = false; // a model change not shown yet, left to a later turn
    quint64 layersDrawn_ = 0;
    quint64 bodiesLaidOut_ = 0;
    QColor bodyColor_;
    CappedScroll scroll_;
    QSizeF cardSize_;
    bool synced_ = false;
    // The model's values the card shows besides its content and style, to tell which parts a
    // change touches.
    struct Seen {
        bool applying = false;
        CardPlacement placement = CardPlacement::below;
        bool reduceMotion = false;
        double cap = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen seen_;
    // The last model change: when, and the parts it touched (none: the whole card).
    Clock::TimePoint changedAt_{};
    std::optional<QRegion> changedParts_;

    AnimatedValue contentFade_{1};
    AnimatedValue styleFade_{1};
    AnimatedValue height_{0};
    AnimatedValue toggleX_{0};
    MarkGlyph pulse_;
    Clock::TimePoint shimmerSince_{};
    Clock::TimePoint scrolledAt_{};

    Element keyboardFocus_ = Element::none;
    Element hovered_ = Element::none;
    Element pressed_ = Element::none;
    PressableStyle closePress_{0.88};
    PressableStyle dismissPress_{0.96};
    PressableStyle acceptPress_{0.96};
};

} // namespace corvelle
