/*
 * Keeps a suggestion card in step with its model, draws it, and turns pointer and keyboard input
 * into calls on that model. A model change enters through sync() and ends in applyModel(), which
 * lays out the text, measures the rectangles in the card's own coordinates, starts the animations
 * and reports the size and what to repaint. Painting, hit testing and accessibility read those
 * measurements and shift them by cardRect(), which follows the placement and the moving height.
 * Snapshots are painted directly by paintCard(), while live frames are put together by
 * paintLayered() from cached pictures whose keys change with the state they show. prepareTurn()
 * makes those pictures in queued turns of the event loop, after the model's change has been
 * applied.
 */
#include "CorvelleOverlay/CardView.h"

#include "CorvelleOverlay/OverlaySamples.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHashFunctions>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace corvelle {

using namespace Drawing;
using namespace OverlayStyle;
using Element = CardRootView::Element;

namespace {
constexpr double bodyFontSize = 13.5;
constexpr double lineSpacing = 3;
constexpr double wellInset = 12;
constexpr double bodyPaddingX = 12, bodyPaddingY = 10;
// The text column inside the well: 400 - 2 * 12 - 2 * 12 = 352 points. The bodies are wrapped to
// this width and drawn at bodyPaddingX, so the paddings used here and in the drawing have to stay
// the same.
constexpr double bodyWidth = CardChrome::width - 2 * wellInset - 2 * bodyPaddingX;

QSizeF segmentSize(const QString& label) {
    const QFontMetricsF metrics(Drawing::font(11, QFont::Medium));
    return {std::ceil(metrics.horizontalAdvance(label)) + 18, std::ceil(metrics.height()) + 5};
}

const QString changesLabel = QStringLiteral("Changes");
const QString cleanLabel = QStringLiteral("Clean");
const QString closeTooltip = QStringLiteral("Close");

// Parts are matched by the address of their layer, not by key or area. The list of parts is built
// anew for each frame, but the layers are members of the view, so their addresses still identify a
// part in a later list.
template <typename Part> bool holds(const std::vector<const LayerCache*>& layers, const Part& part) {
    return std::find(layers.begin(), layers.end(), part.layer) != layers.end();
}

// Keys of the card's parts for assistive technologies beside the elements a pointer acts on.
enum class TextPart { title = 100, rationale, stats };
} // namespace

namespace CardBody {

// Appends a space and a one-character caret, or the caret alone when no text has arrived yet. The
// format covers the last UTF-16 unit: "Hi" becomes four units long and the caret's range is start
// 3, length 1. The character is a single unit, which is what makes size() - 1 its position.
Styled streaming(const QString& partial, Appearance appearance) {
    const QString text = partial + (partial.isEmpty() ? QString() : QStringLiteral(" ")) + QChar(0x258F);
    QTextCharFormat caret;
    caret.setFontWeight(QFont::ExtraBold);
    caret.setForeground(Drawing::withAlpha(Theme::accent().resolved(appearance), 0.85));
    return {text, {{int(text.size() - 1), 1, caret}}};
}

// For a ready card this is a fixed name, because accessibleParts() passes the rewrite itself as
// the part's text. The other two kinds have no such text, so what is read or written so far goes
// into the label.
QString accessibilityLabel(const CardContent& content) {
    switch (content.kind()) {
    case CardContent::Kind::analyzing:
        return QStringLiteral("Reading: ") + content.original().text;
    case CardContent::Kind::streaming:
        return QStringLiteral("Rewriting: ") + content.partial();
    case CardContent::Kind::ready:
        return QStringLiteral("Suggested text");
    }
    return {};
}

} // namespace CardBody

// The result of one measuring pass, with the card's top left corner at (0, 0). applyModel()
// replaces the whole struct, so nothing from an earlier content survives in it. Whoever needs
// positions in the view has to add cardRect()'s top left, which moves with the placement and the
// height.
struct CardRootView::Metrics {
    QString title;
    double rowHeight = 22;
    double headerHeight = 0;
    QRectF mark, titleRect, toggle, changes, clean, close;
    QRectF well;
    // Null unless the content is ready and its rationale has text. paintRationale() dereferences
    // it without a check, so each caller tests it first; the same holds for stats and
    // paintStats().
    std::shared_ptr<TextBlock> rationale;
    QPointF rationaleOrigin;
    QRectF bulb;
    double footerTop = 0;
    std::optional<ReadabilityStats> stats;
    QRectF statsRect, dismiss, accept;
    double height = 0;
};

// The model may already hold content when the view is made, and no signal will come for that, so
// sync() runs once by hand after the connection. With synced_ still unset, that first state
// appears without animation.
CardRootView::CardRootView(CardModel& model, Clock& clock, QWidget* parent)
    : AnimatedRootView(clock, parent), model_(model), metrics_(std::make_unique<Metrics>()) {
    setAccessibleName(QStringLiteral("Corvelle suggestion"));
    connect(&model_, &CardModel::changed, this, &CardRootView::sync);
    sync();
}

CardRootView::~CardRootView() = default;

// Colours and fonts are resolved into the body and into the cached pictures, so both have to go.
// Resetting body_ makes needsBody() true, the raised generation changes the keys of the
// background, the well and the mark, and clearing synced_ lets the new look appear without a fade.
// All of this must precede sync(), which reads it.
void CardRootView::environmentChanged() {
    synced_ = false;
    ++environmentGeneration_;
    body_.reset();
    sync();
}

// Empty without content. applyModel() stores the result in the metrics, so the painted title and
// the accessible one are the same string until the next change is applied. The applying title
// shows on a ready card alone.
QString CardRootView::title() const {
    if (!shown_)
        return {};
    const bool prompt = shown_->original().kind == WritingKind::prompt;
    switch (shown_->kind()) {
    case CardContent::Kind::analyzing:
        return prompt ? QStringLiteral("Reading your prompt\u2026")
                      : QStringLiteral("Reading your text\u2026");
    case CardContent::Kind::streaming:
        return QStringLiteral("Rewriting\u2026");
    case CardContent::Kind::ready:
        if (model_.isApplying())
            return QStringLiteral("Applying the rewrite\u2026");
        return prompt ? QStringLiteral("Suggested prompt") : QStringLiteral("Suggested rewrite");
    }
    return {};
}

// Built from scratch at each call. applyModel() takes the button's size from here and
// paintDismiss() draws the same description into the measured rectangle, so a change to the title,
// the keycap or the padding reaches both together.
CardChrome::Button CardRootView::dismissButton() const {
    CardChrome::Button button;
    button.title = QStringLiteral("Dismiss");
    button.keycap = Shortcuts::dismiss.toString();
    button.restingFill = 0;
    button.hoverFill = 0.07;
    button.horizontalPadding = 9;
    return button;
}

// Three states come out of two flags. A ready card gives an enabled, full-colour button with a
// shadow; applying keeps the colour but takes no clicks and drops the shadow and the keycap; any
// other content leaves it dimmed and disabled. The label's width differs between them, which is
// why applying needs a new measurement of the footer.
CardChrome::Button CardRootView::acceptButton() const {
    const bool ready = shown_ && shown_->kind() == CardContent::Kind::ready;
    const bool applying = model_.isApplying();
    CardChrome::Button button;
    button.kind = CardChrome::Button::Kind::primary;
    button.title = applying ? QStringLiteral("Applying\u2026") : QStringLiteral("Accept");
    button.keycap = applying ? QString() : Shortcuts::accept.toString();
    button.enabled = ready && !applying;
    button.active = button.enabled || applying;
    button.showsShadow = button.enabled;
    button.horizontalPadding = 11;
    button.spacing = 7;
    return button;
}

void CardRootView::sync() {
    // A closed or clear card takes a new body in the turn after the change, alone: the change's
    // own turn (a rewrite's word diff) and the layout are each well inside a frame.
    if (inParts_ && !environment_.snapshot && (syncPending_ || needsBody())) {
        syncPending_ = true;
        // std::exchange returns the flag's earlier value, so a turn is posted only when none is
        // waiting; one already on its way finds syncPending_ set and takes the change with it.
        // Several changes in a row thus lead to a single layout of the newest model state. Posting
        // with this view as the context means the call is dropped if the view is destroyed first.
        if (!std::exchange(preparePending_, true))
            QMetaObject::invokeMethod(
                this, [this] { prepareTurn(true); }, Qt::QueuedConnection);
        return;
    }
    // Applying the model now also covers any change that was put off earlier, so the mark is
    // cleared first. Left set, it would make a later turn apply the same state a second time.
    syncPending_ = false;
    applyModel();
}

// Asks whether what is shown, its style or its laid-out text is behind the model. Without content
// the answer is no, and applyModel() clears shown_ itself. The answer depends on shown_ and
// shownStyle_, so applyModel() has to ask before it updates them.
bool CardRootView::needsBody() const {
    const std::optional<CardContent>& content = model_.content();
    return content && (!shown_ || !(*shown_ == *content) || model_.diffStyle() != shownStyle_ || !body_);
}

// The mark is cleared before the change is applied, because applyModel() may call out and cause
// another change; one put off in that time sets the mark again and is not lost.
void CardRootView::applyPendingChange() {
    if (std::exchange(syncPending_, false))
        applyModel();
}

// Compares the model with what is shown first, then updates the text, measures, and starts the
// animations, in that order, since each step overwrites what the comparison needs. A single `now`
// is used throughout so that the fade, the height and the switch start at the same instant and the
// repaint record matches them.
void CardRootView::applyModel() {
    const Clock::TimePoint now = clock_.now();
    // False for the first state, after a change of the environment and in snapshots. Everything
    // below then jumps to its final value instead of moving there.
    const bool animated = synced_ && !environment_.snapshot;
    const std::optional<CardContent>& content = model_.content();
    const bool kindChanged = content && (!shown_ || shown_->kind() != content->kind());
    const bool styleChanged = model_.diffStyle() != shownStyle_;
    const double previousHeight = cardSize_.height();
    const QSizeF previousSize = cardSize_;
    const bool sameContent = animated && content && shown_ && *shown_ == *content;
    // Takes the new values and keeps the earlier ones in `was`. The comparison near the end uses
    // both to decide whether a few parts or the whole card must be repainted.
    const Seen was = std::exchange(
        seen_, {model_.isApplying(), model_.placement(), model_.reduceMotion(), model_.bodyMaxHeight()});

    if (needsBody()) {
        if (styleChanged && animated && content->kind() == CardContent::Kind::ready) {
            // The outgoing text and its picture are set aside before layoutBody() replaces body_.
            // The cross-fade needs both: the picture saves drawing the old glyphs again, and the
            // block can draw it anew if the picture no longer fits.
            previousBody_ = body_;
            // The layer of what showed until now is the cross-fade's first.
            previousBodyLayer_ = std::exchange(bodyLayer_, {});
            styleFade_.set(0);
            styleFade_.animate(1, Curve::easeInOut(0.2), now);
        }
        if (kindChanged) {
            // A new kind of content fades in from 0, or stands at 1 at once when nothing is
            // animated. The policy's first value is false here, where the switch passes
            // reduceMotion(), so this fade does not depend on that setting.
            contentFade_.set(animated ? 0 : 1);
            contentFade_.animate(1, Curve::easeInOut(0.28), MotionPolicy{false, !animated}, now);
            previousBody_.reset();
            // The shimmer's clock restarts with the kind, not with each piece of text. Streaming
            // text that grows keeps the kind, so the band goes on sweeping where it was instead of
            // jumping back at every update.
            if (content->kind() != CardContent::Kind::ready)
                shimmerSince_ = now;
        }
        shown_ = content;
        shownStyle_ = model_.diffStyle();
        // Has to come before layoutBody(), which lays lines out down to the scroll offset plus the
        // cap. A new text of the same kind keeps the offset, so the reader's place stays.
        if (kindChanged && synced_)
            scroll_.scrollToTop();
        layoutBody();
    }
    if (!content)
        shown_.reset();
    // Recorded even without content. Otherwise a style chosen while the card is empty would look
    // like a switch when the next content arrives and start a cross-fade from an old text.
    shownStyle_ = model_.diffStyle();

    // Where the parts stood, for a change that moves some of them.
    std::vector<QRectF> stood;
    // The metrics are wiped just below, so the old places are copied out now. The index in this
    // list is the numeric value of the Part, which the repaint code relies on when it looks them
    // up.
    if (sameContent)
        for (int part = 0; part < partCount; ++part)
            stood.push_back(area(Part(part)));

    // Measure the card and report its size.
    Metrics& m = *metrics_;
    m = Metrics{};
    QSizeF size;
    if (shown_) {
        const bool ready = shown_->kind() == CardContent::Kind::ready;
        scroll_.setMaxHeight(model_.bodyMaxHeight());
        // A long body is laid out as far as the well shows it; the rest when the user scrolls.
        if (body_)
            body_->layOutTo(showsIndicator(now) ? std::numeric_limits<double>::infinity()
                                                : scroll_.offset() + scroll_.maxHeight());
        // The height of the lines laid out so far plus 10 points above and below. For a long text
        // this is less than the full height, which is enough to size the well because the well
        // stops at the cap. A missing body counts as 1 point.
        const double contentHeight = body_ ? body_->laidOutSize().height() + 2 * bodyPaddingY : 1;
        // Streaming text follows its end as it grows, except at the change of kind, when the
        // scroll has just gone to the top.
        scroll_.setContentHeight(contentHeight,
                                 shown_->kind() == CardContent::Kind::streaming && !kindChanged);

        m.title = title();
        const QFontMetricsF titleMetrics(Drawing::font(13, QFont::DemiBold));
        const QSizeF changes = segmentSize(changesLabel), clean = segmentSize(cleanLabel);
        const QSizeF toggle(changes.width() + clean.width() + 4,
                            std::max(changes.height(), clean.height()) + 4);
        // The row is at least 22 points high, the side of the close button, and grows with a
        // taller switch or title font. Everything in it is centred on `mid`: with a row of 22 that
        // is 12 + 11 = 23, which puts the close button's top at 12.
        m.rowHeight = std::max({22.0, toggle.height(), std::ceil(titleMetrics.height())});
        const double mid = 12 + m.rowHeight / 2;
        const QSizeF mark = MarkGlyph::size(16);
        m.mark = QRectF(16, mid - mark.height() / 2, mark.width(), mark.height());
        m.close = QRectF(CardChrome::width - 10 - 22, mid - 11, 22, 22);
        // The header is filled from the right: the close button spans 368 to 390, the switch ends
        // 7 points before it at 361, and the title gets what is left between the mark and the
        // switch. The order of these lines follows from that dependency.
        m.toggle = QRectF(m.close.left() - 7 - toggle.width(), mid - toggle.height() / 2, toggle.width(),
                          toggle.height());
        m.changes = QRectF(m.toggle.left() + 2, m.toggle.top() + 2, changes.width(), toggle.height() - 4);
        m.clean = QRectF(m.changes.right(), m.toggle.top() + 2, clean.width(), toggle.height() - 4);
        const double titleX = m.mark.right() + 7;
        m.titleRect = QRectF(titleX, mid - titleMetrics.height() / 2, m.toggle.left() - 8 - 7 - titleX,
                             titleMetrics.height());
        m.headerHeight = 12 + m.rowHeight + 8;

        // scroll_.height() depends on the cap and the content height, so both have to be set above
        // before it is read here. Everything further down is stacked from the well's bottom edge.
        m.well = QRectF(wellInset, m.headerHeight, CardChrome::width - 2 * wellInset, scroll_.height());
        double bottom = m.well.bottom();

        const QString rationale = ready ? shown_->readySuggestion().suggestion.rationale : QString();
        if (!rationale.isEmpty()) {
            const QSizeF bulb = Symbols::size(u"lightbulb.fill", 10);
            const double textX = 17 + bulb.width() + 6;
            // The text starts 6 points after the bulb and ends 17 points before the card's right
            // edge. A bulb 10 points wide would give textX = 33 and a width of 400 - 17 - 33 =
            // 350.
            m.rationale = std::make_shared<TextBlock>(rationale, QList<QTextLayout::FormatRange>{},
                                                      Drawing::font(12), CardChrome::width - 17 - textX, 0);
            m.rationaleOrigin = QPointF(textX, bottom + 10);
            const QFontMetricsF metrics(Drawing::font(12));
            // The bulb's lower edge rests on the baseline of the first line: the line's top plus
            // the font's ascent, less the bulb's height. If the text wraps, the bulb stays with
            // the first line.
            m.bulb = QRectF(17, bottom + 10 + metrics.ascent() - bulb.height(), bulb.width(), bulb.height());
            bottom = bottom + 10 + std::max(m.rationale->size().height(), bulb.height());
        }

        m.footerTop = bottom + 12;
        const QSizeF accept = acceptButton().size(), dismiss = dismissButton().size();
        double row = std::max(accept.height(), dismiss.height());
        // Both buttons are placed from the right with their top at 0 for now. The height of the
        // row is known only once the figures are measured, and the figures need to know where
        // Dismiss begins.
        m.accept = QRectF(CardChrome::width - 12 - accept.width(), 0, accept.width(), accept.height());
        m.dismiss = QRectF(m.accept.left() - 6 - dismiss.width(), 0, dismiss.width(), dismiss.height());
        QSizeF statsSize;
        if (ready) {
            m.stats.emplace(shown_->readySuggestion().readability, 11.5);
            // The figures get the room between the 16 point margin and a gap of 20 points before
            // Dismiss. With Dismiss starting at 250 that is 250 - 36 = 214 points. They may raise
            // the row, so the vertical centring waits until after this.
            statsSize = m.stats->sizeThatFits(m.dismiss.left() - 6 - 8 - 6 - 16);
            row = std::max(row, statsSize.height());
        }
        const double rowMid = m.footerTop + 10 + row / 2;
        m.accept.moveTop(rowMid - accept.height() / 2);
        m.dismiss.moveTop(rowMid - dismiss.height() / 2);
        m.statsRect = QRectF(16, rowMid - statsSize.height() / 2, statsSize.width(), statsSize.height());
        // Rounded up to a whole point: a footer at 200.5 with a row 28 high gives 248.5, hence
        // 249. renderCard() turns the height into an int, which loses nothing because of this
        // rounding.
        m.height = std::ceil(m.footerTop + 10 + row + 10);
        size = QSizeF(CardChrome::width, m.height);
        model_.bodyHeight = m.well.height();
    }

    // The switch's selected capsule slides between the segments.
    const double toggleTarget = model_.diffStyle() == DiffText::Style::revisedOnly ? 1 : 0;
    // The target is 1 for the clean text and 0 for the changes. paintToggle() uses the running
    // value to blend the rectangles of the two segments.
    toggleX_.animate(toggleTarget, Curve::snappy(), MotionPolicy{model_.reduceMotion(), !animated}, now);

    // The height moves with a change of the content's kind; any other change of size is at once.
    const bool moves = animated && previousHeight > 0 && kindChanged;
    // The settled background of the card as it stood serves the first frames of the change;
    // its layer's memory is where the new one is drawn.
    if (moves && !backgroundLayer_.image().isNull() &&
        backgroundLayer_.key() == backgroundKey(backgroundCard_)) {
        // The key test above lets through just a finished background for the present environment;
        // one that is still being built in steps carries another key. resizeCard_ has to be taken
        // along, because the picture can be stretched correctly only from the rectangle it was
        // drawn for.
        std::swap(resizeLayer_, backgroundLayer_);
        resizeCard_ = backgroundCard_;
    }
    // Starting from the value on screen lets a change in mid-movement continue without a jump: a
    // card on its way from 220 to 400 that is redirected to 260 when it stands at 300 sets out
    // from 300.
    height_.set(moves ? height_.value(now) : size.height());
    height_.animate(size.height(), Curve::easeInOut(0.28), MotionPolicy{false, !moves}, now);
    pulse_.setPulsing(shown_ && (shown_->kind() != CardContent::Kind::ready || model_.isApplying()) &&
                          !model_.reduceMotion(),
                      now, environment_.snapshot);
    synced_ = true;
    // The title, the switch, the buttons, the rationale and the figures have this number in their
    // keys, so any applied change makes their pictures stale. The well and the mark use the
    // environment's generation and are kept.
    ++generation_;

    bool resized = false;
    if (size != cardSize_) {
        cardSize_ = size;
        // An empty size, which means no content, is neither stored in the model nor reported, so
        // the model keeps the size of the last card shown. A size the model already has causes no
        // report either.
        resized = model_.size != size && !size.isEmpty();
        if (!size.isEmpty())
            model_.size = size;
    }
    // The layers are made once the changes of this turn of the event loop are in, before the frame
    // that shows them.
    if (!shown_)
        dropLayers();
    else if (!std::exchange(preparePending_, true))
        QMetaObject::invokeMethod(
            this, [this] { prepareTurn(true); }, Qt::QueuedConnection);
    // The switch and applying change a few parts of a card that otherwise stays as it was: they
    // are repainted where they stood and where they stand now.
    std::optional<QRegion> parts;
    // The compared value mixes the old applying flag with the new placement, motion setting and
    // cap. It equals `was` exactly when none of those three changed, so a change of applying alone
    // still passes, while a moved card or another cap leaves `parts` unset and repaints
    // everything.
    if (sameContent && cardSize_ == previousSize &&
        Seen{was.applying, seen_.placement, seen_.reduceMotion, seen_.cap} == was) {
        std::vector<QRectF> areas;
        const QPointF at = cardRect(now).topLeft();
        auto touch = [&](std::initializer_list<Part> touched) {
            for (const Part part : touched)
                for (const QRectF& place : {stood[size_t(part)], area(part)})
                    areas.push_back(place.translated(at));
        };
        if (styleChanged)
            touch({Part::well, Part::toggle});
        // Applying relabels Accept; the figures and Dismiss take the room it leaves.
        if (seen_.applying != was.applying)
            touch({Part::title, Part::mark, Part::stats, Part::dismiss, Part::accept});
        parts = regionAround(areas);
    }
    // Kept for changedRegion(), which a later frame asks what differs since the last one. An unset
    // region stands for the whole view.
    changedAt_ = now;
    changedParts_ = parts;
    changed(parts);
    // Last: what it causes may change the model again.
    if (resized && model_.onSizeChange)
        model_.onSizeChange();
}

// Turns shown_ into body_ and the colour for text without one of its own. shown_ must hold
// content, and the scroll must already be where the new text starts. The replaced block is not
// touched, so previousBody_ can still draw it during a cross-fade.
void CardRootView::layoutBody() {
    ++bodiesLaidOut_;
    const Appearance a = environment_.appearance;
    const QFont bodyFont = Drawing::font(bodyFontSize);
    // What the well shows first: from the top, or where a new text of the same kind keeps the
    // scroll. Streaming text shows its end, so all of it is laid out.
    const double shown = scroll_.offset() + model_.bodyMaxHeight();
    switch (shown_->kind()) {
    case CardContent::Kind::analyzing: {
        const OriginalText& original = shown_->original();
        const DiffText::Styled styled = DiffText(original.text, original.tellRanges, bodyFont).styledText(a);
        body_ =
            std::make_shared<TextBlock>(styled.text, styled.formats, bodyFont, bodyWidth, lineSpacing, shown);
        bodyColor_ = secondaryLabel(a);
        break;
    }
    case CardContent::Kind::streaming: {
        const CardBody::Styled styled = CardBody::streaming(shown_->partial(), a);
        body_ = std::make_shared<TextBlock>(styled.text, styled.formats, bodyFont, bodyWidth, lineSpacing);
        bodyColor_ = primaryLabel(a);
        break;
    }
    case CardContent::Kind::ready: {
        const ReadySuggestion& ready = shown_->readySuggestion();
        // The model's style decides here whether the removed words stand inline or the revised
        // text appears alone. A switch of style therefore needs a new block, not just another
        // drawing of the same one.
        const DiffText::Styled styled =
            DiffText(ready.segments, model_.diffStyle(), bodyFont, ready.original.tellRanges).styledText(a);
        body_ =
            std::make_shared<TextBlock>(styled.text, styled.formats, bodyFont, bodyWidth, lineSpacing, shown);
        bodyColor_ = primaryLabel(a);
        break;
    }
    }
}

QRectF CardRootView::cardRect(Clock::TimePoint now) const {
    return cardRect(size(), now);
}

QRectF CardRootView::cardRect(QSizeF size, Clock::TimePoint now) const {
    return cardRectOfHeight(size, height_.value(now));
}

// A card placed above keeps its bottom edge fixed and grows upwards; otherwise its top stays at
// the margin and it grows downwards. With a bottom margin of 60 in a view 600 high, for example, a
// card above starts at 240 when it is 300 high and at 200 when it is 340.
QRectF CardRootView::cardRectOfHeight(QSizeF size, double height) const {
    const double top =
        model_.placement() == CardPlacement::above ? size.height() - marginBottom - height : marginTop;
    return {marginSide, top, CardChrome::width, height};
}

// Moves a measured rectangle to where the card stands at this moment, so clicks, focus and
// accessibility follow the card while its height changes. Element::none gives an empty rectangle,
// which contains no point.
QRectF CardRootView::elementRect(Element element) const {
    const Metrics& m = *metrics_;
    const QRectF card = cardRect(clock_.now());
    auto placed = [&](const QRectF& r) { return r.translated(card.topLeft()); };
    switch (element) {
    case Element::changes:
        return placed(m.changes);
    case Element::clean:
        return placed(m.clean);
    case Element::close:
        return placed(m.close);
    case Element::dismiss:
        return placed(m.dismiss);
    case Element::accept:
        return placed(m.accept);
    case Element::body:
        return placed(m.well);
    case Element::none:
        break;
    }
    return {};
}

QRegion CardRootView::inputRegion(QSize size) const {
    if (!shown_)
        return {};
    // Uses the final height instead of the moving one, so the input area does not have to change
    // with each frame of the animation. The rectangle is rounded outwards to whole coordinates.
    return QRegion(cardRectOfHeight(size, cardSize_.height()).toAlignedRect());
}

QRegion CardRootView::drawnRegion(QSize size, Clock::TimePoint now) const {
    if (!shown_)
        return {};
    return pixelRegion(roundedRect(cardRect(size, now), CardChrome::cornerRadius));
}

QList<AccessiblePart> CardRootView::accessibleParts() const {
    if (!shown_)
        return {};
    const Metrics& m = *metrics_;
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    const bool clean = model_.diffStyle() == DiffText::Style::revisedOnly;
    const bool applying = model_.isApplying();
    const QPointF origin = cardRect(clock_.now()).topLeft();
    auto placed = [&](const QRectF& r) { return r.translated(origin); };
    // Both enums share one space of integer keys. TextPart starts at 100 to stay apart from the
    // Element values used for the controls.
    auto key = [](auto part) { return int(part); };
    QList<AccessiblePart> parts;
    parts.append(AccessiblePart::label(key(TextPart::title), m.title, placed(m.titleRect)));
    parts.append(AccessiblePart::button(
        key(Element::changes), QStringLiteral("Show changes"), {}, elementRect(Element::changes), ready,
        [this] { model_.setDiffStyle(DiffText::Style::inlined); }, !clean));
    parts.append(AccessiblePart::button(
        key(Element::clean), QStringLiteral("Show clean text"), {}, elementRect(Element::clean), ready,
        [this] { model_.setDiffStyle(DiffText::Style::revisedOnly); }, clean));
    parts.append(AccessiblePart::button(key(Element::close), QStringLiteral("Close suggestion"), closeTooltip,
                                        elementRect(Element::close), true, [this] { model_.closeCard(); }));
    // The body: what is read or written so far in its label, a ready rewrite as its text.
    parts.append(AccessiblePart::label(key(Element::body), CardBody::accessibilityLabel(*shown_),
                                       elementRect(Element::body), {},
                                       ready ? shown_->readySuggestion().suggestion.revised : QString()));
    if (m.rationale)
        parts.append(AccessiblePart::label(key(TextPart::rationale),
                                           shown_->readySuggestion().suggestion.rationale,
                                           placed(QRectF(m.rationaleOrigin, m.rationale->size()))));
    if (m.stats && !m.stats->isEmpty())
        parts.append(
            AccessiblePart::label(key(TextPart::stats), m.stats->accessibilityLabel(), placed(m.statsRect)));
    parts.append(AccessiblePart::button(key(Element::dismiss), QStringLiteral("Dismiss suggestion"),
                                        QStringLiteral("Escape"), elementRect(Element::dismiss), true,
                                        [this] { model_.dismissSuggestion(); }));
    parts.append(AccessiblePart::button(
        key(Element::accept),
        applying ? QStringLiteral("Applying the rewrite") : QStringLiteral("Accept suggestion"),
        applying ? QString() : QStringLiteral("Replaces your text with the rewrite. Control-Alt-Return"),
        elementRect(Element::accept), acceptButton().enabled, [this] { model_.acceptSuggestion(); }));
    return parts;
}

// Has to name every source of movement that changedRegion() looks at, or frames would stop while
// something still moves. The shimmer has no end of its own: it runs until the content is ready,
// unless motion is reduced. A snapshot stands still.
bool CardRootView::isAnimating(Clock::TimePoint now) const {
    if (environment_.snapshot || !shown_)
        return false;
    if (contentFade_.isAnimating(now) || styleFade_.isAnimating(now) || height_.isAnimating(now) ||
        toggleX_.isAnimating(now) || pulse_.isAnimating(now) || closePress_.isAnimating(now) ||
        dismissPress_.isAnimating(now) || acceptPress_.isAnimating(now))
        return true;
    if (shown_->kind() != CardContent::Kind::ready && !model_.reduceMotion())
        return true; // the shimmer
    return scroll_.isScrollable() && showsIndicator(now);
}

// Besides drawing the indicator, applyModel() uses this to lay out the whole text for 1.6 seconds
// after a scroll, since an indicator for a partly laid-out text would show the wrong proportion.
bool CardRootView::showsIndicator(Clock::TimePoint now) const {
    return secondsBetween(scrolledAt_, now) < 1.6;
}

QRegion CardRootView::changedRegion(Clock::TimePoint since, Clock::TimePoint now) const {
    // Nothing moves from an instant to itself: then only a change of the model shows.
    const bool still = since == now;
    auto moving = [&](const auto& animation) {
        // Both ends of the interval are tested. An animation that ended in between is still at
        // `since`, and its last value has yet to be drawn; without that test the parts would stay
        // one step short of rest.
        return !still && (animation.isAnimating(since) || animation.isAnimating(now));
    };
    // The comparison includes equality, so that a change made at the very instant of the last
    // frame is still repainted.
    const bool change = changedAt_ >= since;
    if (!shown_ || moving(height_) || (change && !changedParts_))
        return rect();
    std::vector<Part> parts;
    if (moving(contentFade_))
        parts.insert(parts.end(), {Part::title, Part::well, Part::rationale, Part::stats});
    const bool shimmers = !still && shown_->kind() != CardContent::Kind::ready;
    const bool indicator = !still && scroll_.isScrollable() && (showsIndicator(since) || showsIndicator(now));
    // The shimmer changes only the columns its band sweeps, where it was and where it is.
    std::vector<QRectF> swept;
    // A cross-fade or the indicator needs the whole well, which already covers the shimmer's band.
    // The band's narrower columns are therefore collected just when neither of them is active.
    if (moving(styleFade_) || indicator)
        parts.push_back(Part::well);
    else if (shimmers)
        for (const Clock::TimePoint at : {since, now})
            swept.push_back(shimmerBand(at).translated(cardRect(now).topLeft()));
    if (moving(toggleX_))
        parts.push_back(Part::toggle);
    if (moving(pulse_))
        parts.push_back(Part::mark);
    if (moving(closePress_))
        parts.push_back(Part::close);
    if (moving(dismissPress_))
        parts.push_back(Part::dismiss);
    if (moving(acceptPress_))
        parts.push_back(Part::accept);
    const QRegion region = regionOf(parts, now) | regionAround(swept);
    return change ? region | *changedParts_ : region;
}

QRectF CardRootView::shimmerBand(Clock::TimePoint now) const {
    const QRectF& well = metrics_->well;
    const double travel =
        Shimmer::travel(secondsBetween(shimmerSince_, now), model_.reduceMotion(), environment_.snapshot);
    // The band is wider than the part of it that shows when it enters or leaves, so it is cut to
    // the well's area. The result is in the card's coordinates, and changedRegion() shifts it into
    // the view.
    return QRectF(well.left() + Shimmer::bandOffset(well.width(), travel), well.top(),
                  Shimmer::bandWidth(well.width()), well.height())
        .intersected(area(Part::well));
}

// The shadows reach 60 points beyond the card on each side, so a card of 400 by 300 needs a
// picture of 520 by 420. The background and the chrome both use this rectangle and so can be laid
// over each other.
QRectF CardRootView::reach(const QRectF& card) {
    const double r = CardChrome::shadowReach;
    return card.adjusted(-r, -r, r, r);
}

QRegion CardRootView::regionOf(const std::vector<Part>& parts, Clock::TimePoint now) const {
    const QPointF at = cardRect(now).topLeft();
    std::vector<QRectF> areas;
    for (const Part part : parts)
        areas.push_back(area(part).translated(at));
    return regionAround(areas);
}

// The two segments share one part, because the capsule slides across both and they are painted
// together. No value means there is nothing to repaint; callers that dereference the result have
// to pass an element that has a part.
auto CardRootView::partOf(Element element) -> std::optional<Part> {
    switch (element) {
    case Element::changes:
    case Element::clean:
        return Part::toggle;
    case Element::close:
        return Part::close;
    case Element::dismiss:
        return Part::dismiss;
    case Element::accept:
        return Part::accept;
    case Element::body:
        return Part::well;
    case Element::none:
        break;
    }
    return std::nullopt;
}

// These rectangles serve both as repaint regions and as the bounds of the cached pictures, so
// whatever a part draws outside its area would be cut off or left behind. Accept has the widest
// margins, 14 points and 17 below, as it can carry a shadow. An absent rationale or row of figures
// gives an empty rectangle.
QRectF CardRootView::area(Part part) const {
    const Metrics& m = *metrics_;
    switch (part) {
    case Part::mark:
        return m.mark.adjusted(-2, -2, 2, 2);
    case Part::title:
        return m.titleRect.adjusted(-2, -2, 2, 2);
    case Part::toggle:
        return m.toggle.adjusted(-3, -3, 3, 3);
    case Part::close:
        return m.close.adjusted(-2, -2, 2, 2);
    case Part::well:
        return m.well.adjusted(-1, -1, 1, 1);
    case Part::rationale:
        return m.rationale
                   ? m.bulb.united(QRectF(m.rationaleOrigin, m.rationale->size())).adjusted(-2, -2, 2, 2)
                   : QRectF();
    case Part::stats:
        return m.stats ? m.statsRect.adjusted(-2, -2, 2, 2) : QRectF();
    case Part::dismiss:
        return m.dismiss.adjusted(-2, -2, 2, 2);
    case Part::accept:
        return m.accept.adjusted(-14, -14, 14, 17);
    }
    return {};
}

QImage CardRootView::renderCard(Clock::TimePoint now, double scale) {
    resize(int(CardChrome::width + 2 * marginSide), int(cardSize_.height() + marginTop + marginBottom));
    return render(now, scale);
}

void CardRootView::paintAt(QPainter& painter, Clock::TimePoint now) {
    paintFrame(painter, now, false);
}

// With `chromeShown` the chrome is already visible beneath the painter and is left out here. The
// scale of a live painter is remembered so that pictures prepared between frames match the next
// frame pixel for pixel. The focus ring is drawn last and belongs to no picture, so moving the
// focus makes none of them stale.
void CardRootView::paintFrame(QPainter& painter, Clock::TimePoint now, bool chromeShown) {
    if (!environment_.snapshot)
        lastScale_ = CappedScroll::layerScale(painter);
    if (!shown_)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (environment_.snapshot)
        paintCard(painter, cardRect(now), now);
    else
        paintLayered(painter, cardRect(now), now, chromeShown);
    if (keyboardFocus_ != Element::none)
        paintFocusRing(painter);
}

std::optional<AnimatedRootView::Underlay> CardRootView::underlay(Clock::TimePoint now, double scale) {
    if (!shown_ || environment_.snapshot || height_.isAnimating(now))
        return std::nullopt;
    // The device transform paintLayered() draws the card's own coordinates under.
    const QRectF card = cardRect(now);
    const QTransform device = QTransform::fromScale(scale, scale).translate(card.left(), card.top());
    const LayerCache& background = backgroundOf(device, QRectF(QPointF(), card.size()));
    if (!keepsChrome(background, layeredParts(now), now))
        return std::nullopt;
    // Hands out a pointer into chromeLayer_, so the image must be used before that layer is drawn
    // again or dropped. The position is the card's corner plus the picture's own offset, which is
    // negative because the shadow reaches beyond the card.
    return Underlay{&chromeLayer_.image(), card.topLeft() + chromeLayer_.bounds().topLeft()};
}

void CardRootView::paintOverUnderlay(QPainter& painter, Clock::TimePoint now) {
    paintFrame(painter, now, true);
}

// The key is computed from the parts the chrome holds, as they look at `now`; a hover or a press
// on one of them changes it and the chrome is put aside. Equal scale and bounds make sure that it
// covers the same device pixels as the background it replaces.
bool CardRootView::keepsChrome(const LayerCache& background, const std::vector<LayeredPart>& parts,
                               Clock::TimePoint now) const {
    return !chromeLayer_.image().isNull() && chromeLayer_.key() == chromeKey(parts, now, &chromeHolds_) &&
           chromeLayer_.scale() == background.scale() && chromeLayer_.bounds() == background.bounds();
}

void CardRootView::paintMark(QPainter& painter, double opacity) const {
    MarkGlyph::paint(painter, metrics_->mark.topLeft(), 16, CardChrome::accentText(environment_.appearance),
                     opacity);
}

void CardRootView::paintTitle(QPainter& painter) const {
    const Metrics& m = *metrics_;
    const QFont titleFont = Drawing::font(13, QFont::DemiBold);
    const QFontMetricsF metrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(primaryLabel(environment_.appearance));
    // drawText() with a point takes the baseline, hence the ascent added to the top. A title wider
    // than the room left of the switch ends in an ellipsis instead of running under it.
    painter.drawText(QPointF(m.titleRect.left(), m.titleRect.top() + metrics.ascent()),
                     metrics.elidedText(m.title, Qt::ElideRight, m.titleRect.width()));
}

void CardRootView::paintToggle(QPainter& painter, Clock::TimePoint now) const {
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    painter.save();
    painter.setOpacity(painter.opacity() * (ready ? 1 : 0.45));
    painter.fillPath(capsule(m.toggle), primaryFill(a, environment_.dark() ? 0.09 : 0.06));
    // Position and width are blended together, since the segments differ in width. With Changes at
    // 200, 60 wide, and Clean at 260, 50 wide, a slide of 0.5 gives a capsule at 230 that is 55
    // wide. The label colours follow the model at once and do not wait for the slide.
    const double slide = toggleX_.value(now);
    const QRectF selected(m.changes.left() + slide * (m.clean.left() - m.changes.left()), m.changes.top(),
                          m.changes.width() + slide * (m.clean.width() - m.changes.width()),
                          m.changes.height());
    const QPainterPath selectedShape = capsule(selected);
    drawShadow(painter, selectedShape, QColor::fromRgbF(0, 0, 0, 0.12f), 1, {0, 0.5});
    painter.fillPath(selectedShape,
                     environment_.dark() ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor(Qt::white));
    painter.setFont(Drawing::font(11, QFont::Medium));
    const bool clean = model_.diffStyle() == DiffText::Style::revisedOnly;
    painter.setPen(clean ? secondaryLabel(a) : primaryLabel(a));
    painter.drawText(m.changes, Qt::AlignCenter, changesLabel);
    painter.setPen(clean ? primaryLabel(a) : secondaryLabel(a));
    painter.drawText(m.clean, Qt::AlignCenter, cleanLabel);
    painter.restore();
}

void CardRootView::paintClose(QPainter& painter, Clock::TimePoint now) const {
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    const bool hovering = hovered_ == Element::close;
    painter.save();
    const double s = closePress_.scale(now);
    // Scaling works from the origin, so the button's centre is moved there and back again. Without
    // these two shifts a pressed button would slide towards the card's corner as it shrinks.
    painter.translate(m.close.center());
    painter.scale(s, s);
    painter.translate(-m.close.center());
    if (hovering)
        painter.fillPath(capsule(m.close), primaryFill(a, 0.08));
    Symbols::paint(painter, u"xmark", m.close, 9, Symbols::Weight::bold,
                   hovering ? primaryLabel(a) : secondaryLabel(a));
    painter.restore();
}

void CardRootView::paintRationale(QPainter& painter) const {
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    Symbols::paint(painter, u"lightbulb.fill", m.bulb, 10, Symbols::Weight::semibold,
                   CardChrome::accentText(a));
    m.rationale->paint(painter, m.rationaleOrigin, secondaryLabel(a));
}

void CardRootView::paintStats(QPainter& painter) const {
    metrics_->stats->paint(painter, metrics_->statsRect, environment_.appearance);
}

void CardRootView::paintDismiss(QPainter& painter, Clock::TimePoint now) const {
    dismissButton().paint(painter, metrics_->dismiss, hovered_ == Element::dismiss, dismissPress_.scale(now),
                          environment_);
}

void CardRootView::paintAccept(QPainter& painter, Clock::TimePoint now) const {
    const CardChrome::Button accept = acceptButton();
    // A disabled Accept shows no hover even with the pointer on it, since hovered_ is recorded
    // regardless of whether a button can act.
    accept.paint(painter, metrics_->accept, accept.enabled && hovered_ == Element::accept,
                 acceptPress_.scale(now), environment_);
}

// The direct way of drawing, used for snapshots: it keeps none of the card's pictures. It paints
// from back to front and must give the same card as paintLayered(), so a part added to one belongs
// in the other too.
void CardRootView::paintCard(QPainter& painter, const QRectF& card, Clock::TimePoint now) {
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    const double fade = contentFade_.value(now);
    auto faded = [&](const std::function<void()>& draw) {
        painter.save();
        painter.setOpacity(painter.opacity() * fade);
        draw();
        painter.restore();
    };
    CardChrome::paintBackground(painter, card, environment_);

    painter.save();
    // Set after the background, whose shadow lies outside the rounded shape and would be cut away.
    // The shift that follows lets the rest be drawn at its measured rectangles.
    painter.setClipPath(roundedRect(card, CardChrome::cornerRadius), Qt::IntersectClip);
    painter.translate(card.topLeft());
    paintMark(painter, pulse_.opacity(now));
    faded([&] { paintTitle(painter); });
    paintToggle(painter, now);
    paintClose(painter, now);

    CardChrome::paintWell(painter, m.well, a);
    const std::optional<double> shimmer =
        ready ? std::nullopt
              : std::optional<double>(Shimmer::travel(secondsBetween(shimmerSince_, now),
                                                      model_.reduceMotion(), environment_.snapshot));
    painter.save();
    painter.setOpacity(painter.opacity() * fade);
    {
        const double scale = CappedScroll::layerScale(painter);
        const double style = previousBody_ ? styleFade_.value(now) : 1;
        auto content = [&](const std::shared_ptr<TextBlock>& body) {
            return scroll_.contentLayer(
                scale, m.well.size(), environment_, [&](QPainter& p, const QRectF& visible) {
                    if (body)
                        body->paint(p, QPointF(bodyPaddingX, bodyPaddingY), bodyColor_, visible);
                });
        };
        QImage layer = content(body_);
        if (previousBody_ && style < 1) {
            const QImage before = content(previousBody_);
            QImage blended(layer.size(), QImage::Format_ARGB32_Premultiplied);
            // Without the ratio the picture would count its pixels as points and appear `scale`
            // times too large when drawn. The old text goes in at 1 - style and the new one over
            // it at style, so at 0.25 they have opacities of 0.75 and 0.25.
            blended.setDevicePixelRatio(scale);
            blended.fill(Qt::transparent);
            QPainter p(&blended);
            p.setOpacity(1 - style);
            drawImageInBands(p, QPointF(), before);
            p.setOpacity(std::clamp(style, 0.0, 1.0));
            drawImageInBands(p, QPointF(), layer);
            // The painter has to let go of the image before it is moved into `layer`; a picture
            // must not change hands while it is being painted on.
            p.end();
            layer = std::move(blended);
        }
        scroll_.paintLayer(painter, m.well, environment_, std::move(layer), shimmer, model_.reduceMotion(),
                           showsIndicator(now));
    }
    painter.restore();

    if (m.rationale)
        faded([&] { paintRationale(painter); });
    CardChrome::paintHairline(painter, 0, CardChrome::width, m.footerTop, a);
    if (m.stats)
        faded([&] { paintStats(painter); });
    paintDismiss(painter, now);
    paintAccept(painter, now);
    painter.restore();
}

// Lists the cached parts from back to front, each with a key for everything its picture depends
// on. Opacity stays outside the key, so a fade or a pulse blends one kept picture instead of
// redrawing it. Asked for a later time, the same list describes the card at rest, which is how
// prepareLayers() uses it.
std::vector<CardRootView::LayeredPart> CardRootView::layeredParts(Clock::TimePoint now) {
    const Metrics& m = *metrics_;
    const double fade = contentFade_.value(now);
    auto control = [&](LayerCache& layer, Element element, const PressableStyle& press,
                       void (CardRootView::*paint)(QPainter&, Clock::TimePoint) const) {
        // The hover and the press scale are part of the key, so a picture made while the button
        // was pressed is not mistaken for the one at rest. partOf() is dereferenced unchecked,
        // which holds for the three buttons passed in below.
        return LayeredPart{&layer,
                           qHashMulti(0, generation_, hovered_ == element, press.scale(now)),
                           area(*partOf(element)),
                           [this, now, paint](QPainter& p) { (this->*paint)(p, now); },
                           1,
                           press.isAnimating(now)};
    };
    std::vector<LayeredPart> parts = {
        {&wellLayer_, environmentGeneration_, area(Part::well),
         [this](QPainter& p) { CardChrome::paintWell(p, metrics_->well, environment_.appearance); }},
        // The pulse blends the mark drawn once, as one glyph: filling its path anew at each opacity
        // would hand the raster engine's spans to its thread pool every frame.
        {&markLayer_, environmentGeneration_, area(Part::mark), [this](QPainter& p) { paintMark(p, 1); },
         pulse_.opacity(now)},
        {&toggleLayer_, qHashMulti(0, generation_, toggleX_.value(now)), area(Part::toggle),
         [this, now](QPainter& p) { paintToggle(p, now); }, 1, toggleX_.isAnimating(now)},
        control(closeLayer_, Element::close, closePress_, &CardRootView::paintClose),
        control(dismissLayer_, Element::dismiss, dismissPress_, &CardRootView::paintDismiss),
        control(acceptLayer_, Element::accept, acceptPress_, &CardRootView::paintAccept),
        // The text at the content's fade.
        {&titleLayer_, generation_, area(Part::title), [this](QPainter& p) { paintTitle(p); }, fade},
    };
    if (m.rationale)
        parts.push_back({&rationaleLayer_, generation_, area(Part::rationale),
                         [this](QPainter& p) { paintRationale(p); }, fade});
    if (m.stats)
        parts.push_back(
            {&statsLayer_, generation_, area(Part::stats), [this](QPainter& p) { paintStats(p); }, fade});
    return parts;
}

void CardRootView::paintLayered(QPainter& painter, const QRectF& card, Clock::TimePoint now,
                                bool chromeShown) {
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    const double fade = contentFade_.value(now);
    const double scale = CappedScroll::layerScale(painter);
    // Every layer in the card's own coordinates, so that where the panel puts the card draws none anew.
    painter.save();
    painter.translate(card.topLeft());
    const QRectF local(QPointF(), card.size());
    const std::vector<LayeredPart> parts = layeredParts(now);
    // While the height moves the background is drawn at each height, its shadows stretched from one
    // blurred image, and the parts inside are cut to it.
    const bool resizing = height_.isAnimating(now);
    // No settled background is fetched while the height moves, and the null pointer also rules out
    // the chrome for that frame, since both are drawn for the final height.
    const LayerCache* background = resizing ? nullptr : &backgroundOf(painter.deviceTransform(), local);
    // The chrome made while the card was hidden or waited clear, when what it holds shows as this
    // frame would draw it and it lands where the background does.
    const bool chromeKept = chromeShown || (background && keepsChrome(*background, parts, now));
    if (chromeKept) {
        if (!chromeShown)
            drawImageInBands(painter, chromeLayer_.bounds().topLeft(), chromeLayer_.image());
    } else {
        if (resizing) {
            paintResizingBackground(painter, local);
            // The parts are measured for the final height, so in a card that is still shorter the
            // footer would stick out below the edge. The clip follows the background to spare its
            // shadow.
            painter.setClipPath(roundedRect(local, CardChrome::cornerRadius), Qt::IntersectClip);
        } else {
            drawImageInBands(painter, background->bounds().topLeft(), background->image());
        }
        CardChrome::paintHairline(painter, 0, CardChrome::width, m.footerTop, a);
    }
    // Each part from a layer of how it looks at rest; a control that moves is drawn anew.
    for (const LayeredPart& part : parts) {
        if (chromeKept && holds(chromeHolds_, part))
            continue;
        // A moving control looks different in each frame, so a picture of it would be used once
        // and thrown away. Drawing it directly leaves part.opacity out, which fits because the
        // parts that can move have an opacity of 1.
        if (part.moving)
            part.draw(painter);
        else
            paintThroughLayer(painter, *part.layer, part.key, part.area, part.opacity, part.draw);
    }

    // The bodies: a cross-fade blends the layers of the two, never their glyphs.
    const bool indicator = showsIndicator(now);
    const double style = previousBody_ ? styleFade_.value(now) : 1;
    const QImage& after = bodyLayer(bodyLayer_, body_, scale, m.well.size());
    // Applied after the loop, because the parts carry the fade in their own opacity and would
    // otherwise be faded twice.
    painter.setOpacity(painter.opacity() * fade);
    if (!ready) {
        scroll_.showLayer(painter, m.well, environment_, after, indicator,
                          Shimmer::travel(secondsBetween(shimmerSince_, now), model_.reduceMotion(), false),
                          model_.reduceMotion());
    } else if (previousBody_ && style < 1) {
        const QImage& before = bodyLayer(previousBodyLayer_, previousBody_, scale, m.well.size());
        const double opacity = painter.opacity();
        painter.setOpacity(opacity * (1 - style));
        // The old text is drawn without the indicator, which the showLayer() call for the new text
        // adds once over both.
        drawImageInBands(painter, m.well.topLeft(), before);
        painter.setOpacity(opacity * std::clamp(style, 0.0, 1.0));
        scroll_.showLayer(painter, m.well, environment_, after, indicator);
    } else {
        previousBodyLayer_.clear();
        scroll_.showLayer(painter, m.well, environment_, after, indicator);
    }
    painter.restore();
}

// Before the first live frame lastScale_ is 0 and the widget's own ratio has to serve. If the
// first painter then has another scale, the prepared pictures do not match it and are drawn anew.
double CardRootView::layerScale() const {
    return lastScale_ > 0 ? lastScale_ : devicePixelRatioF();
}

// Matches the transform that paintLayered() draws under once the height has settled. The shift
// matters as well as the scale: a picture made for another position on the pixel grid could not be
// reused as it is.
QTransform CardRootView::layerTransform(double scale) const {
    const QRectF card = cardRectOfHeight(size(), cardSize_.height());
    return QTransform::fromScale(scale, scale).translate(card.left(), card.top());
}

// Without parts, one turn applies what is pending, makes all layers and reports. In parts, a
// change put off by sync() takes one turn that does nothing, one that applies it, and then as many
// as the layers need. preparePending_ stays set all along, so changes that arrive meanwhile join
// this chain instead of starting a second one.
void CardRootView::prepareTurn(bool first) {
    // In parts, the turn of the change does nothing more; the next takes a change left for it,
    // alone; each later turn makes a part of the layers.
    if (inParts_) {
        bool more = true;
        if (!first && syncPending_)
            applyPendingChange();
        else if (!first)
            more = !prepareLayers(partBudget);
        if (more) {
            QMetaObject::invokeMethod(
                this, [this] { prepareTurn(false); }, Qt::QueuedConnection);
            return;
        }
    }
    // Comes before the flag is cleared, so that applyModel() does not post another turn for layers
    // the call below makes anyway. After a run in parts that call finds the layers kept and has
    // little left to do.
    applyPendingChange();
    preparePending_ = false;
    prepareLayers();
    emit prepared();
}

// Returns true when nothing is left to make, which includes an empty card and a snapshot. Without
// a budget it makes everything in one call. With one it may return false, and calling it again
// goes on from the pictures kept so far.
bool CardRootView::prepareLayers(std::optional<double> budget) {
    if (!shown_ || environment_.snapshot)
        return true;
    QElapsedTimer timer;
    timer.start();
    const quint64 drawnBefore = layersDrawn_;
    const double scale = layerScale();
    const QTransform device = layerTransform(scale);
    // Whether a layer over `area` (the card's coordinates) may be drawn in this call: always as its
    // first drawing; after another, only when what its pixels cost leaves the call inside its
    // budget. A large layer (the well, the body, the chrome) then has a turn of its own, not one
    // some other drawing already filled.
    auto roomFor = [&](const QRectF& area) {
        // Budget and cost per pixel are in seconds, as the elapsed nanoseconds are brought to that
        // unit. A well of 376 by 300 points at scale 2 counts as 376 * 300 * 4 = 451,200 pixels.
        // Letting the first drawing through whatever its size guarantees progress; a layer larger
        // than the budget would otherwise be put off for good.
        return !budget || layersDrawn_ == drawnBefore ||
               timer.nsecsElapsed() * 1e-9 +
                       area.width() * area.height() * scale * scale * layerCostPerPixel <=
                   *budget;
    };
    const Clock::TimePoint now = clock_.now();
    const QRectF settled(0, 0, CardChrome::width, cardSize_.height());
    // Whether something is left for a later call: a step of the background, a layer with no room.
    bool left = false;
    // A height that starts to move shows the background from before, stretched, until the settled
    // one is made after the first frame.
    if (!height_.isAnimating(now) || !stretchesFromBefore(settled, scale)) {
        if (budget) {
            // One step of the background at most in a call. The key equals the finished one only
            // after the last step, so `left` stays true until then and the chrome, which needs the
            // whole background, waits.
            prepareBackgroundStep(device, settled);
            left = backgroundLayer_.key() != backgroundKey(settled);
        } else {
            backgroundOf(device, settled);
        }
    }
    // The layers of the card at rest not kept, the largest first: a call draws the largest left,
    // then those that still fit. A control that moves now is drawn anew until it rests.
    struct Step {
        QRectF area;
        std::function<void()> make;
    };
    std::vector<Step> steps;
    // Two seconds ahead lies beyond the fades of 0.2 and 0.28 seconds, so the parts come back in
    // their final look. Each step copies its part, because this list is gone by the time the steps
    // run.
    for (const LayeredPart& part : layeredParts(now + std::chrono::seconds(2)))
        if (!part.layer->keeps(device, part.key, part.area))
            steps.push_back({part.area, [this, &device, part] {
                                 layerOf(device, *part.layer, part.key, part.area, part.draw);
                             }});
    const QSizeF well = metrics_->well.size();
    if (!keepsBody(bodyLayer_, body_, scale, well))
        steps.push_back({QRectF(QPointF(), well), [this, scale, well] {
                             const QImage& body = bodyLayer(bodyLayer_, body_, scale, well);
                             // The shimmer's own preparation goes with the picture it sweeps over,
                             // so that the first frame with the band finds it done. It is left out
                             // for a ready text and when motion is reduced.
                             if (shown_->kind() != CardContent::Kind::ready && !model_.reduceMotion())
                                 Shimmer::prepare(body, environment_.appearance);
                         }});
    auto pixels = [](const QRectF& area) { return area.width() * area.height(); };
    std::stable_sort(steps.begin(), steps.end(),
                     [&](const Step& a, const Step& b) { return pixels(a.area) > pixels(b.area); });
    // A layer without room does not end the loop: smaller ones further on may still fit into what
    // remains of the budget.
    for (const Step& step : steps) {
        if (roomFor(step.area))
            step.make();
        else
            left = true;
    }
    // The chrome blends all of the above.
    if (left)
        return false;
    // A hidden card's chrome, at rest, is made with its layers; so is a card's that waits clear to
    // pop in, without what its first frames still fade in or move (its text, just arrived): they draw
    // that over it. A card on screen keeps drawing every layer until it is hidden again (made in a
    // frame, the chrome would cost that frame more than it saves it). Not while the height moves: the
    // settled background is left to the time after the first frame, and the chrome would draw it now.
    if ((!isVisible() || inParts_) && !height_.isAnimating(now)) {
        const Clock::TimePoint rest = now + std::chrono::seconds(2);
        std::vector<LayeredPart> parts = layeredParts(rest);
        if (isVisible()) {
            const std::vector<LayeredPart> first = layeredParts(now);
            std::vector<LayeredPart> still;
            // Both lists come from the same metrics, so they have the same parts in the same order
            // and k names one part in each. Whether it belongs in the chrome is judged by its
            // state now, but the picture kept is the one at rest.
            for (size_t k = 0; k < parts.size(); ++k)
                if (inChrome(first[k]))
                    still.push_back(std::move(parts[k]));
            parts = std::move(still);
        }
        const quint64 key = chromeKey(parts, rest);
        // A chrome that is already kept costs nothing and needs no room. A key of 0 stands for no
        // chrome, which makeChrome() ignores.
        if (key != 0 && !chromeLayer_.keeps(device, key, reach(settled)) && !roomFor(reach(settled)))
            return false;
        makeChrome(key, parts);
    }
    if (previousBody_ && styleFade_.isAnimating(now)) {
        if (!keepsBody(previousBodyLayer_, previousBody_, scale, well) && !roomFor(QRectF(QPointF(), well)))
            return false;
        bodyLayer(previousBodyLayer_, previousBody_, scale, well);
    }
    return true;
}

// Draws the next step of the background and returns false if it was complete. The layer's key
// records how far the picture has come, so no separate counter can fall out of step with it, and a
// change of size, environment or scale starts again from step 0.
bool CardRootView::prepareBackgroundStep(const QTransform& device, const QRectF& card) {
    const quint64 key = backgroundKey(card);
    const double scale = LayerCache::scaleOf(device);
    const LayerCache& kept = backgroundLayer_;
    const bool same = !kept.image().isNull() && kept.scale() == scale;
    if (same && kept.key() == key)
        return false;
    // What the picture shows after each step but the last.
    auto partial = [key](int step) { return qHashMulti(key, step + 1); };
    int next = 0;
    // With four steps the kept key is compared with those after steps 0, 1 and 2. A match at 1
    // means that step 2 comes next; no match leaves `next` at 3, which the line below turns into a
    // start from 0.
    while (same && next < CardChrome::backgroundSteps - 1 && kept.key() != partial(next))
        ++next;
    next = same && next < CardChrome::backgroundSteps - 1 ? next + 1 : 0;
    auto draw = [this, card, next](QPainter& p) {
        CardChrome::paintBackgroundStep(p, card, environment_, next);
    };
    const quint64 shows = next == CardChrome::backgroundSteps - 1 ? key : partial(next);
    // The first step begins a new picture and the others draw over what is there. drawOver() is
    // called outside layerOf(), so the drawing is counted by hand; roomFor() relies on that count.
    if (next == 0) {
        backgroundCard_ = card;
        layerOf(device, backgroundLayer_, shows, reach(card), draw);
    } else {
        backgroundLayer_.drawOver(shows, draw, QPainter::Antialiasing | QPainter::TextAntialiasing);
        ++layersDrawn_;
    }
    return true;
}

// Runs a throwaway card through the three kinds of content, then reserves this card's layers at
// the sizes found. The sample has its own model, so nothing reaches this view's model or signals,
// and turns it queued vanish with it. Returns the size of a view that holds the tallest card with
// its margins.
QSize CardRootView::prepareFirstDrawing() {
    CardModel model;
    CardRootView sample(model, clock_);
    sample.setEnvironment(environment_);
    sample.lastScale_ = layerScale();
    const Suggestion suggestion = OverlaySamples::aiSuggestion();
    const OriginalText original{suggestion.original, WritingKind::message, suggestion.tells};
    double tallest = 0;
    for (const CardContent& content :
         {CardContent::analyzing(original), CardContent::streaming(original, suggestion.revised),
          CardContent::ready(ReadySuggestion(suggestion))}) {
        model.setContent(content);
        // Called directly, because the sample is destroyed before a queued turn could run. The
        // height taken below swaps the sample's well for the cap: a card of 260 with a well of 80
        // and a cap of 340 counts as 520.
        sample.prepareLayers();
        // As tall as the card would be with its text filling the well.
        tallest = std::max(tallest, sample.cardSize().height() - sample.metrics_->well.height() +
                                        model.bodyMaxHeight());
    }
    // This card's own layers get the memory the tallest card's would draw into: fresh memory is
    // faulted in page by page while the first card draws, which costs more than the drawing.
    const double scale = layerScale();
    // Two pixels more each way cover the rounding when a picture lands between device pixels.
    auto pixels = [scale](QSizeF points) { return (points * scale).toSize() + QSize(2, 2); };
    const QSizeF well(CardChrome::width - 2 * wellInset, model_.bodyMaxHeight());
    for (LayerCache* layer : {&backgroundLayer_, &resizeLayer_, &chromeLayer_})
        layer->reserve(pixels(reach(QRectF(0, 0, CardChrome::width, tallest)).size()));
    for (LayerCache* layer : {&bodyLayer_, &previousBodyLayer_})
        layer->reserve(pixels(well));
    wellLayer_.reserve(pixels(well + QSizeF(2, 2)));
    for (LayerCache CardRootView::*part :
         {&CardRootView::titleLayer_, &CardRootView::rationaleLayer_, &CardRootView::statsLayer_,
          &CardRootView::markLayer_, &CardRootView::toggleLayer_, &CardRootView::closeLayer_,
          &CardRootView::dismissLayer_, &CardRootView::acceptLayer_})
        (this->*part).reserve((sample.*part).image().size() + QSize(2, 2));
    return QSize(int(CardChrome::width + 2 * marginSide), int(std::ceil(tallest + marginTop + marginBottom)));
}

// Combines the keys and areas of the parts in the chrome with the background and the hairline's
// position. With `holding` it asks whether an existing chrome still fits, and a held part that no
// longer belongs in it gives 0. Without it, the key is for a chrome to be made, and unsuitable
// parts are skipped.
quint64 CardRootView::chromeKey(const std::vector<LayeredPart>& parts, Clock::TimePoint now,
                                const std::vector<const LayerCache*>* holding) const {
    if (height_.isAnimating(now))
        return 0;
    const QRectF settled(0, 0, CardChrome::width, cardSize_.height());
    quint64 key = qHashMulti(1, backgroundKey(settled), metrics_->footerTop);
    for (const LayeredPart& part : parts) {
        if (holding ? !holds(*holding, part) : !inChrome(part))
            continue;
        if (!inChrome(part))
            return 0;
        key = qHashMulti(key, part.key, part.area.x(), part.area.y(), part.area.width(), part.area.height());
    }
    // 0 is kept for "no chrome", so a hash that happens to be 0 becomes 1.
    return key == 0 ? 1 : key;
}

// Blends in the order of paintLayered(): background, hairline, then the parts. chromeHolds_ is
// refilled before the drawing and must describe exactly what is in the picture, because frames
// skip the parts it lists; one listed but not drawn would be missing from the card.
void CardRootView::makeChrome(quint64 key, const std::vector<LayeredPart>& parts) {
    if (key == 0)
        return;
    const double scale = layerScale();
    const QTransform device = layerTransform(scale);
    const QRectF settled(0, 0, CardChrome::width, cardSize_.height());
    // Every layer it blends is made first, at the chrome's scale and place.
    const LayerCache& background = backgroundOf(device, settled);
    chromeHolds_.clear();
    for (const LayeredPart& part : parts) {
        if (inChrome(part)) {
            layerOf(device, *part.layer, part.key, part.area, part.draw);
            chromeHolds_.push_back(part.layer);
        }
    }
    const Appearance a = environment_.appearance;
    layerOf(device, chromeLayer_, key, background.bounds(), [&](QPainter& p) {
        drawImageInBands(p, background.bounds().topLeft(), background.image());
        CardChrome::paintHairline(p, 0, CardChrome::width, metrics_->footerTop, a);
        for (const LayerCache* layer : chromeHolds_)
            drawImageInBands(p, layer->bounds().topLeft(), layer->image());
    });
}

void CardRootView::dropLayers() {
    for (LayerCache* layer : {&chromeLayer_, &backgroundLayer_, &wellLayer_, &titleLayer_, &rationaleLayer_,
                              &statsLayer_, &markLayer_, &toggleLayer_, &closeLayer_, &dismissLayer_,
                              &acceptLayer_, &bodyLayer_, &previousBodyLayer_, &resizeLayer_})
        layer->clear();
}

// backgroundCard_ is noted with each request, since applyModel() later compares the layer's key
// with that rectangle's before it sets the picture aside. The height is in the key, so calling
// this with a moving height would redraw the shadows in every frame.
const LayerCache& CardRootView::backgroundOf(const QTransform& device, const QRectF& card) {
    backgroundCard_ = card;
    return layerOf(device, backgroundLayer_, backgroundKey(card), reach(card),
                   [&](QPainter& p) { CardChrome::paintBackground(p, card, environment_); });
}

// The key is computed again from the present environment, so a background from before a change of
// appearance is refused even though its size would do.
bool CardRootView::stretchesFromBefore(const QRectF& card, double scale) const {
    return !resizeLayer_.image().isNull() && resizeLayer_.scale() == scale &&
           resizeLayer_.key() == backgroundKey(resizeCard_) &&
           CardChrome::stretchesBackground(resizeCard_, card);
}

void CardRootView::paintResizingBackground(QPainter& painter, const QRectF& card) {
    const QRectF settled(0, 0, CardChrome::width, cardSize_.height());
    const double scale = LayerCache::scaleOf(painter);
    const bool settledKept = !backgroundLayer_.image().isNull() && backgroundLayer_.scale() == scale &&
                             backgroundLayer_.key() == backgroundKey(settled);
    // The frames stretch the kept background nearest their height, the one from before the change
    // until the settled one is made: the less a background stretches, the less its wash slants.
    auto stretch = [&](const QRectF& from) { return std::abs(std::log(card.height() / from.height())); };
    // The logarithm treats growing and shrinking alike. Between 200 before and 400 settled, a card
    // at 250 gives 0.22 against 0.47 and uses the old picture; at 300 it gives 0.41 against 0.29
    // and uses the settled one.
    if (stretchesFromBefore(card, scale) && CardChrome::stretchesBackground(resizeCard_, settled) &&
        (!settledKept || stretch(resizeCard_) < stretch(settled))) {
        CardChrome::stretchBackground(painter, resizeLayer_, resizeCard_, card);
        // The settled background is made once this frame is out, before the height settles.
        if (!settledKept && !std::exchange(settlePending_, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared first, so a later resize can ask again. The content may have gone
                    // since this was posted, in which case there is no card to draw a background
                    // for.
                    settlePending_ = false;
                    if (shown_)
                        backgroundOf(layerTransform(layerScale()),
                                     QRectF(0, 0, CardChrome::width, cardSize_.height()));
                },
                Qt::QueuedConnection);
        return;
    }
    // A card too short to have rows between its corner bands cannot be stretched, so its
    // background is painted in full for this frame.
    if (!CardChrome::stretchesBackground(settled, card)) {
        CardChrome::paintBackground(painter, card, environment_);
        return;
    }
    CardChrome::stretchBackground(painter, backgroundOf(painter.deviceTransform(), settled), settled, card);
}

void CardRootView::paintThroughLayer(QPainter& painter, LayerCache& layer, quint64 key, const QRectF& rect,
                                     double opacity, const std::function<void(QPainter&)>& draw) {
    const quint64 drawn = layer.drawCount();
    layer.paint(painter, key, rect, draw, opacity);
    layersDrawn_ += layer.drawCount() - drawn;
}

// Makes the picture if it is not kept and returns the same layer. The difference in its draw count
// is 0 for a kept picture, so layersDrawn_ grows by real drawings alone, which is how
// prepareLayers() knows whether it has done any work yet.
const LayerCache& CardRootView::layerOf(const QTransform& device, LayerCache& layer, quint64 key,
                                        const QRectF& rect, const std::function<void(QPainter&)>& draw) {
    const quint64 drawn = layer.drawCount();
    layer.picture(device, key, rect, draw, QPainter::Antialiasing | QPainter::TextAntialiasing);
    layersDrawn_ += layer.drawCount() - drawn;
    return layer;
}

quint64 CardRootView::backgroundKey(const QRectF& card) const {
    return qHashMulti(0, environmentGeneration_, card.x(), card.y(), card.width(), card.height());
}

// The block's id is unique in the process, so two blocks with equal text still get separate
// pictures. The colour is added because it is handed over at drawing time and is not part of the
// block.
quint64 CardRootView::bodyKey(const std::shared_ptr<TextBlock>& body) const {
    return qHashMulti(0, body ? body->id() : 0, bodyColor_.rgba64());
}

bool CardRootView::keepsBody(const LayerCache& layer, const std::shared_ptr<TextBlock>& body, double scale,
                             const QSizeF& viewport) const {
    return scroll_.keepsContentLayer(layer, bodyKey(body), scale, viewport, environment_);
}

// The reference points into the given layer and holds until that layer is drawn again. A
// cross-fade uses two references at once, so its texts need two different layers.
const QImage& CardRootView::bodyLayer(LayerCache& layer, const std::shared_ptr<TextBlock>& body, double scale,
                                      const QSizeF& viewport) {
    const quint64 drawn = layer.drawCount();
    const QImage& image = scroll_.contentLayer(
        layer, bodyKey(body), scale, viewport, environment_, [&](QPainter& p, const QRectF& visible) {
            if (body)
                body->paint(p, QPointF(bodyPaddingX, bodyPaddingY), bodyColor_, visible);
        });
    layersDrawn_ += layer.drawCount() - drawn;
    return image;
}

// The first element that contains the point wins, with the buttons tested before the body. A point
// on the card outside these rectangles gives Element::none, just like one outside the card.
Element CardRootView::elementAt(QPointF point) const {
    if (!shown_)
        return Element::none;
    for (Element element :
         {Element::changes, Element::clean, Element::close, Element::dismiss, Element::accept, Element::body})
        if (elementRect(element).contains(point))
            return element;
    return Element::none;
}

// Null for the switch, the body and Element::none, which have no press animation; callers test for
// it.
PressableStyle* CardRootView::pressFor(Element element) {
    switch (element) {
    case Element::close:
        return &closePress_;
    case Element::dismiss:
        return &dismissPress_;
    case Element::accept:
        return &acceptPress_;
    default:
        return nullptr;
    }
}

QString CardRootView::toolTipAt(QPointF point) const {
    return elementAt(point) == Element::close ? closeTooltip : QString();
}

// Elements without a part are skipped, so callers may pass Element::none, as when the pointer
// enters from empty space. An empty card has no measured parts and is repainted whole.
void CardRootView::updateElements(std::initializer_list<Element> elements) {
    if (!shown_) {
        update();
        return;
    }
    std::vector<Part> parts;
    for (const Element element : elements)
        if (const std::optional<Part> part = partOf(element))
            parts.push_back(*part);
    updateParts(regionOf(parts, clock_.now()));
}

void CardRootView::mouseMoveEvent(QMouseEvent* event) {
    const Element element = elementAt(event->position());
    if (element != hovered_)
        updateElements({std::exchange(hovered_, element), element});
}

void CardRootView::leaveEvent(QEvent*) {
    if (hovered_ != Element::none)
        updateElements({std::exchange(hovered_, Element::none)});
}

void CardRootView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = elementAt(event->position());
    // A button acts for the application the user writes in, which keeps the keyboard; a click
    // elsewhere on the card hands the keyboard to the card.
    if (!partOf(pressed_) || pressed_ == Element::body)
        if (cardRect(clock_.now()).contains(event->position()) && requestKeyboard)
            requestKeyboard();
    if (PressableStyle* press = pressFor(pressed_))
        press->setPressed(true, clock_.now());
    keepTicking();
    updateElements({pressed_});
}

void CardRootView::mouseReleaseEvent(QMouseEvent* event) {
    // Forgotten before anything else, because the action may close the card or change its content.
    // The press is released even if the pointer has left the button, but the action needs press
    // and release on the same element, so dragging away cancels a click.
    const Element pressed = std::exchange(pressed_, Element::none);
    if (PressableStyle* press = pressFor(pressed))
        press->setPressed(false, clock_.now());
    keepTicking();
    updateElements({pressed});
    if (pressed == Element::none || elementAt(event->position()) != pressed || !shown_)
        return;
    act(pressed);
}

// Shared by the mouse and the keyboard, so both follow the same conditions: the switch acts on
// ready content, Accept while it is enabled. The result says whether the element did anything.
bool CardRootView::act(Element element) {
    if (!shown_)
        return false;
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    switch (element) {
    case Element::changes:
    case Element::clean:
        if (!ready)
            return false;
        model_.setDiffStyle(element == Element::changes ? DiffText::Style::inlined
                                                        : DiffText::Style::revisedOnly);
        return true;
    case Element::close:
        model_.closeCard();
        return true;
    case Element::dismiss:
        model_.dismissSuggestion();
        return true;
    case Element::accept:
        if (!acceptButton().enabled)
            return false;
        model_.acceptSuggestion();
        return true;
    default:
        return false;
    }
}

// The order of the Tab key, worked out anew from the present state at each call. keyboardFocus_
// may therefore name an element that is no longer in the list, and every user of it looks it up
// here first.
std::vector<CardRootView::Element> CardRootView::focusChain() const {
    if (!shown_)
        return {};
    const bool ready = shown_->kind() == CardContent::Kind::ready;
    std::vector<Element> chain;
    if (ready)
        chain = {Element::changes, Element::clean};
    chain.push_back(Element::close);
    chain.push_back(Element::dismiss);
    if (acceptButton().enabled)
        chain.push_back(Element::accept);
    return chain;
}

void CardRootView::moveKeyboardFocus(bool forward) {
    const std::vector<Element> chain = focusChain();
    if (chain.empty())
        return;
    const auto at = std::find(chain.begin(), chain.end(), keyboardFocus_);
    Element next;
    // A focus that is unset or has dropped out of the chain enters at the near end: Tab goes to
    // the first element, backwards to the last. Past an end it wraps, so on a ready card Tab leads
    // from Accept to Changes.
    if (at == chain.end())
        next = forward ? chain.front() : chain.back();
    else if (forward)
        next = std::next(at) == chain.end() ? chain.front() : *std::next(at);
    else
        next = at == chain.begin() ? chain.back() : *std::prev(at);
    updateElements({std::exchange(keyboardFocus_, next), next});
}

bool CardRootView::event(QEvent* event) {
    // Tab moves between the card's painted buttons, not between widgets.
    if (event->type() == QEvent::KeyPress) {
        // Caught here because QWidget::event() uses Tab to change the focused widget before
        // keyPressEvent() would see it. Shift+Tab can arrive as Key_Backtab or as Key_Tab with the
        // modifier, and both go backwards.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            moveKeyboardFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return AnimatedRootView::event(event);
}

void CardRootView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (shown_)
            model_.dismissSuggestion();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A chord (Control+Alt+Return when nothing holds it) presses no button.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return;
        // A button that no longer acts (Accept while applying) is passed over.
        if (const std::vector<Element> chain = focusChain();
            std::find(chain.begin(), chain.end(), keyboardFocus_) != chain.end())
            act(keyboardFocus_);
        return;
    default:
        AnimatedRootView::keyPressEvent(event);
    }
}

void CardRootView::paintFocusRing(QPainter& painter) const {
    const std::vector<Element> chain = focusChain();
    if (std::find(chain.begin(), chain.end(), keyboardFocus_) == chain.end())
        return;
    // Inside the button's own rectangle, so that repainting the button repaints the ring.
    const QRectF rect = elementRect(keyboardFocus_).adjusted(1, 1, -1, -1);
    // Half the height makes the ring round on the close button; the others get a radius of 7.
    const double radius = keyboardFocus_ == Element::close ? rect.height() / 2 : 7;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // On the accent-filled Accept button the ring takes the colour of its label.
    const QColor ring = keyboardFocus_ == Element::accept ? QColor(Qt::white)
                                                          : Theme::accent().resolved(environment_.appearance);
    painter.setPen(QPen(ring, 1.5));
    // Half the pen's width of 1.5 is taken off each side, so the stroke's outer edge lies on
    // `rect` and stays within the repainted area.
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

void CardRootView::wheelEvent(QWheelEvent* event) {
    if (elementAt(event->position()) != Element::body || !scroll_.isScrollable())
        return;
    // Exact pixel distances, as touchpads send them, are preferred. A wheel reports 120 units a
    // notch, which become 40 points: a notch of -120 gives -40, and the sign turned below scrolls
    // 40 points further down.
    const double delta =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 40;
    // The scroll's range and its indicator need the whole text.
    if (body_ && !body_->isComplete())
        scroll_.setContentHeight(body_->size().height() + 2 * bodyPaddingY, false);
    // Follows the new content height, so that the scroll moves within the full range. The time
    // noted next keeps the indicator visible and the text fully laid out for a while.
    scroll_.scrollBy(-delta);
    scrolledAt_ = clock_.now();
    keepTicking();
    updateElements({Element::body});
}

} // namespace corvelle
