#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleOverlay/OverlayModels.h"

#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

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
// above.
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
    QString title() const;
    // The card.
    QRegion inputRegion(QSize size) const override;
    // The card's rounded shape as it is drawn.
    QRegion drawnRegion(QSize size, Clock::TimePoint now) const override;
    QList<AccessiblePart> accessibleParts() const override;
    // "Close" over the close button.
    QString toolTipAt(QPointF point) const override;

    void paintAt(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    // The card alone, without its margins, as it would stand in a panel of its own size.
    QImage renderCard(Clock::TimePoint now, double scale);

protected:
    void environmentChanged() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Metrics;
    // A body drawn once at full opacity into a layer of the visible well, at the device's scale.
    // Frames blend layers instead of drawing the glyphs again; a layer is kept until the text (a new
    // layout: new text, style or theme), its colour, the well's size, the scroll or the scale change.
    struct BodyLayer {
        std::shared_ptr<TextBlock> body;
        QColor color;
        double scale = 0;
        QSizeF viewport;
        double shift = 0;
        QImage image;
    };

    void sync();
    void layoutBody();
    // Where the card is drawn in a view of that size.
    QRectF cardRect(QSizeF size, Clock::TimePoint now) const;
    void paintCard(QPainter& painter, const QRectF& card, Clock::TimePoint now);
    Element elementAt(QPointF point) const;
    CardChrome::Button dismissButton() const;
    CardChrome::Button acceptButton() const;
    PressableStyle* pressFor(Element element);
    // A part of the card drawn once into a layer at the device's scale while the card animates at
    // a steady height, kept until the card lays itself out again or the scale or place changes.
    struct PartLayer {
        quint64 generation = 0;
        double scale = 0;
        QRectF rect;
        QRectF card;
        QImage image;
    };
    // Draws `draw` (in the painter's coordinates, within `rect`) through the layer at `opacity`.
    void paintThroughLayer(QPainter& painter, PartLayer& layer, const QRectF& rect, const QRectF& card,
                           double opacity, const std::function<void(QPainter&)>& draw);
    const QImage& bodyLayer(BodyLayer& layer, const std::shared_ptr<TextBlock>& body, double scale,
                            const QSizeF& viewport);

    CardModel& model_;
    std::unique_ptr<Metrics> metrics_;

    std::optional<CardContent> shown_;
    DiffText::Style shownStyle_ = DiffText::Style::inlined;
    std::shared_ptr<TextBlock> body_;
    std::shared_ptr<TextBlock> previousBody_;
    BodyLayer bodyLayer_;
    BodyLayer previousBodyLayer_;
    quint64 generation_ = 0; // of the layout, one more with each sync()
    PartLayer chromeLayer_, titleLayer_, rationaleLayer_, statsLayer_;
    QColor bodyColor_;
    CappedScroll scroll_;
    QSizeF cardSize_;
    bool synced_ = false;

    AnimatedValue contentFade_{1};
    AnimatedValue styleFade_{1};
    AnimatedValue height_{0};
    AnimatedValue toggleX_{0};
    MarkGlyph pulse_;
    Clock::TimePoint shimmerSince_{};
    Clock::TimePoint scrolledAt_{};

    Element hovered_ = Element::none;
    Element pressed_ = Element::none;
    PressableStyle closePress_{0.88};
    PressableStyle dismissPress_{0.96};
    PressableStyle acceptPress_{0.96};
};

} // namespace corvelle
