/*
 * Shows a pending review of a rewritten message as a card with a title, the changed words marked,
 * the savings and reason, a countdown, and buttons to send the original or the polished text. The
 * model stores the review and the queue count and signals changes, which the view answers in sync
 * by measuring everything once into its metrics. Painting, hit testing and the accessible parts
 * all read those metrics, so they agree on where things stand. A one-second timer refreshes the
 * countdown between changes without a new layout. A click or an accessible button hands the choice
 * back to the model together with the review's id.
 */
#include "CorvelleOverlay/AgentReviewCard.h"

#include "CorvelleOverlay/AgentReviewPresentation.h"
#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/Readability.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace corvelle {

using namespace Drawing;
using namespace OverlayStyle;
using Element = AgentReviewRootView::Element;

// An equal review is dropped here, so setting it again causes no new layout and does not restart
// the countdown timer. The value is stored before the signal because sync reads it back from the
// model.
void AgentReviewModel::setReview(const std::optional<AgentReview>& review) {
    if (review == review_)
        return;
    review_ = review;
    emit changed();
}

// The count matters to the layout and not just to the label: the pill it may produce takes width
// from the title, so the view has to lay out again.
void AgentReviewModel::setQueueCount(int count) {
    if (count == queueCount_)
        return;
    queueCount_ = count;
    emit changed();
}

namespace {
constexpr double cardWidth = CardChrome::width;
const QString moreTooltip = QStringLiteral("More messages are waiting for your choice.");

QColor amber(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1.0f, 0.72f, 0.28f)
                                          : QColor::fromRgbF(0.85f, 0.52f, 0.0f);
}
} // namespace

// Layout results in card coordinates, with the origin at the card's top left; users add the card's
// position or translate the painter. sync replaces the whole struct, so without a review the text
// blocks are null and the rectangles empty. Code that dereferences the title or the message must
// check for a review first.
struct AgentReviewRootView::Metrics {
    QRectF mark;
    std::shared_ptr<TextBlock> title;
    QPointF titleOrigin;
    double titleHeight = 0;
    std::optional<QString> more;
    QRectF moreRect;
    QRectF well;
    std::shared_ptr<TextBlock> message;
    std::optional<ReadabilityStats> stats;
    QRectF statsRect;
    std::shared_ptr<TextBlock> rationale;
    QPointF rationaleOrigin;
    QRectF bulb;
    double footerTop = 0;
    QRectF countdown, original, polished;
    double height = 0;
};

// The closing sync lays out a review the model already holds, for which no signal would arrive.
AgentReviewRootView::AgentReviewRootView(AgentReviewModel& model, Clock& clock,
                                         std::function<QDateTime()> now, QWidget* parent)
    : AnimatedRootView(clock, parent), model_(model), wallClock_(std::move(now)),
      metrics_(std::make_unique<Metrics>()) {
    // Calling an empty std::function would throw, so a caller that passes none gets the system
    // time in UTC.
    if (!wallClock_)
        wallClock_ = &QDateTime::currentDateTimeUtc;
    // The message has no fade at its foot, scrolling or not.
    scroll_.setFades(false);
    connect(&model_, &AgentReviewModel::changed, this, &AgentReviewRootView::sync);
    sync();
}

AgentReviewRootView::~AgentReviewRootView() {
    ticking_.cancel();
}

// The marked message carries formats made for one appearance, so a repaint alone would keep the
// old colours; the layout has to be built again.
void AgentReviewRootView::environmentChanged() {
    sync();
}

// Deadlines are calendar times and are compared with this one, while clock_ drives timers and
// animations. A fixedNow in the model wins, which freezes the countdown.
QDateTime AgentReviewRootView::wallNow() const {
    return model_.fixedNow ? *model_.fixedNow : wallClock_();
}

// Built afresh wherever it is needed. Layout, painting and the accessible title all come through
// here, so the measured button and the drawn one cannot drift apart.
CardChrome::Button AgentReviewRootView::originalButton() const {
    CardChrome::Button button;
    button.title = QStringLiteral("Send original");
    button.horizontalPadding = 10;
    return button;
}

CardChrome::Button AgentReviewRootView::polishedButton() const {
    CardChrome::Button button;
    button.kind = CardChrome::Button::Kind::primary;
    button.title = QStringLiteral("Send polished");
    button.horizontalPadding = 11;
    return button;
}

// Rebuilds the layout from top to bottom, with `bottom` as the running lower edge of what has been
// placed. Old metrics and the pending tick go first, so a vanished review leaves nothing behind
// and repeated calls do not stack up timers. Without a review the size stays empty.
void AgentReviewRootView::sync() {
    Metrics& m = *metrics_;
    m = Metrics{};
    ticking_.cancel();
    QSizeF size;
    setAccessibleName(model_.review() ? AgentReviewPresentation::title(*model_.review()) : QString());
    if (const auto& review = model_.review()) {
        const Appearance a = environment_.appearance;
        // Header.
        const QFont titleFont = Drawing::font(13, QFont::DemiBold);
        const QFontMetricsF titleMetrics(titleFont);
        const QSizeF mark = MarkGlyph::size(16);
        m.more = AgentReviewPresentation::more(model_.queueCount());
        // Right limit for the title: the card's margin of 16, or the pill's left edge when there
        // is one. The pill is therefore measured before the title is wrapped.
        double right = cardWidth - 16;
        if (m.more) {
            const QFontMetricsF moreMetrics(Drawing::font(11, QFont::DemiBold));
            const QSizeF moreSize(std::ceil(moreMetrics.horizontalAdvance(*m.more)) + 14,
                                  std::ceil(moreMetrics.height()) + 5);
            m.moreRect = QRectF(right - moreSize.width(), 14, moreSize.width(), moreSize.height());
            right = m.moreRect.left();
        }
        const double titleX = 16 + mark.width() + 7;
        m.title =
            std::make_shared<TextBlock>(AgentReviewPresentation::title(*review),
                                        QList<QTextLayout::FormatRange>{}, titleFont, right - 8 - titleX, 0);
        // At most two lines count towards the layout. A title that wraps to three keeps its full
        // text block, and paintAt clips it to this height.
        m.titleHeight = std::min(m.title->size().height(), 2 * titleMetrics.height());
        m.titleOrigin = QPointF(titleX, 14);
        // The mark sits on the title's first baseline.
        const double baseline = 14 + titleMetrics.ascent();
        m.mark = QRectF(16, baseline - mark.height() * 0.8, mark.width(), mark.height());
        // The top of 14 set earlier was provisional. This centres the pill a third of the title's
        // ascent above the first baseline: with an ascent of 12, its middle is 4 above the
        // baseline.
        if (m.more)
            m.moreRect.moveTop(baseline - m.moreRect.height() / 2 - titleMetrics.ascent() / 3);
        double bottom = 14 + std::max(m.titleHeight, mark.height()) + 10;

        // The message, polished with its changes marked.
        const QFont bodyFont = Drawing::font(13.5);
        const DiffText::Styled styled =
            DiffText(WordDiff::diff(review->original, review->polished), DiffText::Style::inlined, bodyFont)
                .styledText(a);
        // The wrapping width is the well's, cardWidth - 24, less 12 on each side. It must match
        // the offset of 12 at which paintAt draws the text.
        m.message =
            std::make_shared<TextBlock>(styled.text, styled.formats, bodyFont, cardWidth - 24 - 24, 3);
        // The well takes its height from scroll_, so the limit and the content height must be set
        // before it is read. The added 20 is 10 above and 10 below the text, matching the vertical
        // offset in paintAt.
        scroll_.setMaxHeight(messageMaxHeight);
        scroll_.setContentHeight(m.message->size().height() + 20, false);
        m.well = QRectF(12, bottom, cardWidth - 24, scroll_.height());
        bottom = m.well.bottom();

        // What the rewrite saved and why.
        const Readability readability(WordDiff::wordCount(review->original),
                                      WordDiff::wordCount(review->polished));
        // A rationale alone is enough to open this section, and then the stats may be empty. That
        // is why later code tests isEmpty as well as the optional.
        if (readability.hasChange() || !review->rationale.isEmpty()) {
            double y = bottom + 10;
            m.stats.emplace(readability, 11.5);
            if (!m.stats->isEmpty()) {
                const QSizeF stats = m.stats->sizeThatFits(cardWidth - 34);
                m.statsRect = QRectF(17, y, stats.width(), stats.height());
                y += stats.height() + 7;
            }
            if (!review->rationale.isEmpty()) {
                const QSizeF bulb = Symbols::size(u"lightbulb.fill", 10);
                const double textX = 17 + bulb.width() + 6;
                m.rationale =
                    std::make_shared<TextBlock>(review->rationale, QList<QTextLayout::FormatRange>{},
                                                Drawing::font(12), cardWidth - 17 - textX, 0);
                m.rationaleOrigin = QPointF(textX, y);
                // The bulb's lower edge rests on the first baseline of the rationale, however many
                // lines follow.
                m.bulb = QRectF(17, y + QFontMetricsF(Drawing::font(12)).ascent() - bulb.height(),
                                bulb.width(), bulb.height());
                y += std::max(m.rationale->size().height(), bulb.height()) + 7;
            }
            // Each row added 7 for the gap to a next one; the last row has none, so its gap is
            // taken back.
            bottom = y - 7;
        }

        // Footer.
        m.footerTop = bottom + 12;
        const QSizeF polished = polishedButton().size(), original = originalButton().size();
        const double row = std::max(polished.height(), original.height());
        const double mid = m.footerTop + 10 + row / 2;
        // The footer is placed from the right: the polished button, the original one 6 to its
        // left, and the countdown in what remains. If the original button starts at 150, the
        // countdown is 150 - 32 = 118 wide and runs from 16 to 134, which leaves 16 free before
        // the button.
        m.polished = QRectF(cardWidth - 12 - polished.width(), mid - polished.height() / 2, polished.width(),
                            polished.height());
        m.original = QRectF(m.polished.left() - 6 - original.width(), mid - original.height() / 2,
                            original.width(), original.height());
        m.countdown = QRectF(16, m.footerTop + 10, m.original.left() - 6 - 4 - 6 - 16, row);
        m.height = std::ceil(m.footerTop + 10 + row + 10);
        size = QSizeF(cardWidth, m.height);
        // With a fixed time the countdown cannot change, so no timer is started. The guarded
        // pointer keeps a callback that fires late from touching a destroyed view.
        if (!model_.fixedNow) {
            const QPointer<AgentReviewRootView> self(this);
            ticking_ = clock_.after(seconds(1), [self] {
                if (self)
                    self->tick();
            });
        }
    }
    // cardSize_ follows the view, and goes empty with the review, while model_.size keeps the last
    // real size. A card that goes away and returns at the same size therefore does not call
    // onSizeChange again. The model's size is stored before the call so that the listener can read
    // the new one.
    if (size != cardSize_) {
        cardSize_ = size;
        if (!size.isEmpty() && size != model_.size) {
            model_.size = size;
            if (model_.onSizeChange)
                model_.onSizeChange();
        }
    }
    changed();
}

// Repaints and announces the parts, since the countdown text is one of them, then arms the next
// second. The chain ends by itself when the review is gone or the time is fixed. Nothing is
// measured again, so the text has to fit the rectangle sync gave it.
void AgentReviewRootView::tick() {
    update();
    announcePartsChange();
    if (model_.review() && !model_.fixedNow) {
        const QPointer<AgentReviewRootView> self(this);
        ticking_ = clock_.after(seconds(1), [self] {
            if (self)
                self->tick();
        });
    }
}

QRectF AgentReviewRootView::cardRect() const {
    return cardRect(size());
}

// The card hangs from the top right: its left edge is what remains of the width after the side
// margin and the card. Taking the size as an argument lets the regions be worked out for a size
// other than the widget's present one.
QRectF AgentReviewRootView::cardRect(QSizeF size) const {
    return {size.width() - marginSide - cardSize_.width(), marginTop, cardSize_.width(), cardSize_.height()};
}

// The full rectangle, rounded outwards to whole pixels, so the rounded corners take input too,
// unlike in drawnRegion.
QRegion AgentReviewRootView::inputRegion(QSize size) const {
    if (!model_.review())
        return {};
    return QRegion(cardRect(size).toAlignedRect());
}

QRegion AgentReviewRootView::drawnRegion(QSize size, Clock::TimePoint) const {
    if (!model_.review())
        return {};
    return pixelRegion(roundedRect(cardRect(size), CardChrome::cornerRadius));
}

// Positions are in view coordinates, so each card rectangle is moved by the card's origin. The
// message label carries the plain polished text as its value, without the marked changes.
QList<AccessiblePart> AgentReviewRootView::accessibleParts() const {
    const auto& review = model_.review();
    if (!review)
        return {};
    const Metrics& m = *metrics_;
    const QPointF origin = cardRect().topLeft();
    auto placed = [&](const QRectF& r) { return r.translated(origin); };
    // Keys: the elements, then the texts.
    enum Text { title = 100, stats, rationale, countdown };
    QList<AccessiblePart> parts;
    parts.append(
        AccessiblePart::label(title, AgentReviewPresentation::title(*review),
                              placed(QRectF(m.titleOrigin, QSizeF(m.title->size().width(), m.titleHeight)))));
    if (m.more)
        parts.append(
            AccessiblePart::label(int(Element::more), *m.more, elementRect(Element::more), moreTooltip));
    parts.append(AccessiblePart::label(int(Element::message), QStringLiteral("Polished message"),
                                       elementRect(Element::message), {}, review->polished));
    if (m.stats && !m.stats->isEmpty())
        parts.append(AccessiblePart::label(stats, m.stats->accessibilityLabel(), placed(m.statsRect)));
    if (m.rationale)
        parts.append(AccessiblePart::label(rationale, review->rationale,
                                           placed(QRectF(m.rationaleOrigin, m.rationale->size()))));
    parts.append(AccessiblePart::label(countdown, countdownText(), placed(m.countdown)));
    // Copied into the button actions, so one that is triggered later still names the review it was
    // made for, even if the model has moved on to another.
    const QUuid id = review->id;
    parts.append(AccessiblePart::button(int(Element::sendOriginal), originalButton().title, {},
                                        elementRect(Element::sendOriginal), true,
                                        [this, id] { model_.choose(AgentReviewChoice::original, id); }));
    parts.append(AccessiblePart::button(int(Element::sendPolished), polishedButton().title, {},
                                        elementRect(Element::sendPolished), true,
                                        [this, id] { model_.choose(AgentReviewChoice::polished, id); }));
    return parts;
}

// Turns card coordinates into view coordinates. An absent pill, or a layout without a review,
// gives an empty rectangle, which contains no point, so elementAt needs no checks of its own.
QRectF AgentReviewRootView::elementRect(Element element) const {
    const Metrics& m = *metrics_;
    const QPointF origin = cardRect().topLeft();
    switch (element) {
    case Element::sendOriginal:
        return m.original.translated(origin);
    case Element::sendPolished:
        return m.polished.translated(origin);
    case Element::message:
        return m.well.translated(origin);
    case Element::more:
        return m.more ? m.moreRect.translated(origin) : QRectF();
    case Element::none:
        break;
    }
    return {};
}

QString AgentReviewRootView::countdownText() const {
    if (!model_.review())
        return {};
    return AgentReviewPresentation::countdown(model_.review()->deadline, wallNow());
}

// Fits the text to the fixed width in steps: with the timer symbol, without it, then on two lines.
// With a width of 100 and a symbol of 12, a text of 80 needs 96 and keeps the symbol; one of 90
// would need 106 and loses it; one of 130 is broken.
AgentReviewRootView::CountdownLines AgentReviewRootView::countdownLines() const {
    const QFontMetricsF metrics(Drawing::font(11.5));
    const QString text = countdownText();
    const double width = metrics_->countdown.width();
    const double textWidth = std::ceil(metrics.horizontalAdvance(text));
    if (Symbols::size(u"timer", 10.5).width() + 4 + textWidth <= width)
        return {{text}, true};
    // Breaking at the last space puts the final word alone on the second line. Each part is still
    // elided if it is too wide, and a text without a space stays on one elided line.
    const qsizetype space = text.lastIndexOf(u' ');
    if (textWidth <= width || space < 0)
        return {{metrics.elidedText(text, Qt::ElideRight, width)}, false};
    return {{metrics.elidedText(text.left(space), Qt::ElideRight, width),
             metrics.elidedText(text.mid(space + 1), Qt::ElideRight, width)},
            false};
}

// Exactly ten seconds left already counts as urgent, and so does any smaller number.
bool AgentReviewRootView::countdownUrgent() const {
    return model_.review() &&
           AgentReviewPresentation::secondsLeft(model_.review()->deadline, wallNow()) <= 10;
}

bool AgentReviewRootView::showsReadability() const {
    return metrics_->stats.has_value();
}

// Just the button presses need frames; the countdown is repainted by tick once a second.
bool AgentReviewRootView::isAnimating(Clock::TimePoint now) const {
    return originalPress_.isAnimating(now) || polishedPress_.isAnimating(now);
}

// A side margin on both sides makes cardRect put the card exactly marginSide from the left, so the
// image has room for it all round.
QImage AgentReviewRootView::renderCard(double scale) {
    resize(int(cardSize_.width() + 2 * marginSide), int(cardSize_.height() + marginTop + marginBottom));
    return render(clock_.now(), scale);
}

void AgentReviewRootView::paintAt(QPainter& painter, Clock::TimePoint instant) {
    if (!model_.review())
        return;
    const Metrics& m = *metrics_;
    const Appearance a = environment_.appearance;
    const QRectF card = cardRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    CardChrome::paintBackground(painter, card, environment_);
    painter.save();
    painter.setClipPath(roundedRect(card, CardChrome::cornerRadius), Qt::IntersectClip);
    // From here on the metrics are used as they are, without adding the origin. The clip set
    // before it keeps what follows inside the rounded corners.
    painter.translate(card.topLeft());

    // Header.
    MarkGlyph::paint(painter, m.mark.topLeft(), 16, CardChrome::accentText(a));
    painter.save();
    // Cuts off title lines beyond the height the layout reserved, which would otherwise run into
    // the message.
    painter.setClipRect(QRectF(m.titleOrigin, QSizeF(cardWidth, m.titleHeight)), Qt::IntersectClip);
    m.title->paint(painter, m.titleOrigin, primaryLabel(a));
    painter.restore();
    if (m.more) {
        const QColor accent = Theme::accent().resolved(a);
        painter.fillPath(capsule(m.moreRect), withAlpha(accent, environment_.dark() ? 0.22 : 0.1));
        painter.setFont(Drawing::font(11, QFont::DemiBold));
        painter.setPen(CardChrome::accentText(a));
        painter.drawText(m.moreRect, Qt::AlignCenter, *m.more);
    }

    // Message.
    CardChrome::paintWell(painter, m.well, a);
    scroll_.paint(
        painter, m.well, environment_,
        [&](QPainter& p, const QRectF& visible) {
            m.message->paint(p, QPointF(12, 10), primaryLabel(a), visible);
        },
        std::nullopt, false, hovered_ == Element::message);

    // Readability and rationale.
    if (m.stats && !m.stats->isEmpty())
        m.stats->paint(painter, m.statsRect, a);
    if (m.rationale) {
        Symbols::paint(painter, u"lightbulb.fill", m.bulb, 10, Symbols::Weight::semibold,
                       CardChrome::accentText(a));
        m.rationale->paint(painter, m.rationaleOrigin, secondaryLabel(a));
    }

    // Footer: the countdown, then the two choices.
    CardChrome::paintHairline(painter, 0, cardWidth, m.footerTop, a);
    {
        const QFont f = Drawing::font(11.5);
        const QFontMetricsF metrics(f);
        const CountdownLines countdown = countdownLines();
        const QColor colour = countdownUrgent() ? amber(a) : secondaryLabel(a);
        const QSizeF timer = Symbols::size(u"timer", 10.5);
        double x = m.countdown.left();
        if (countdown.withTimer) {
            Symbols::paint(
                painter, u"timer",
                QRectF(x, m.countdown.center().y() - timer.height() / 2, timer.width(), timer.height()), 10.5,
                Symbols::Weight::semibold, colour);
            x += timer.width() + 4;
        }
        painter.setFont(f);
        painter.setPen(colour);
        const double lines = double(countdown.lines.size());
        // Centres the block of lines on the countdown's middle. With the middle at 50, an ascent
        // of 11, a descent of 3 and a line spacing of 14, two lines get baselines 50 - 7 + 4 = 47
        // and 61 and fill 36 to 64; a single line gets 54.
        double baseline = m.countdown.center().y() - (lines - 1) * metrics.lineSpacing() / 2 +
                          (metrics.ascent() - metrics.descent()) / 2;
        for (const QString& line : countdown.lines) {
            painter.drawText(QPointF(x, baseline), line);
            baseline += metrics.lineSpacing();
        }
    }
    originalButton().paint(painter, m.original, hovered_ == Element::sendOriginal,
                           originalPress_.scale(instant), environment_);
    polishedButton().paint(painter, m.polished, hovered_ == Element::sendPolished,
                           polishedPress_.scale(instant), environment_);
    painter.restore();
}

Element AgentReviewRootView::elementAt(QPointF point) const {
    for (Element element : {Element::sendOriginal, Element::sendPolished, Element::message, Element::more})
        if (elementRect(element).contains(point))
            return element;
    return Element::none;
}

void AgentReviewRootView::mouseMoveEvent(QMouseEvent* event) {
    const Element element = elementAt(event->position());
    if (element != hovered_) {
        hovered_ = element;
        update();
    }
}

void AgentReviewRootView::leaveEvent(QEvent*) {
    hovered_ = Element::none;
    update();
}

// A press just remembers its element and starts the button's animation; the choice is made on
// release.
void AgentReviewRootView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = elementAt(event->position());
    if (pressed_ == Element::sendOriginal)
        originalPress_.setPressed(true, clock_.now());
    if (pressed_ == Element::sendPolished)
        polishedPress_.setPressed(true, clock_.now());
    keepTicking();
    update();
}

void AgentReviewRootView::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before anything else, so every way out of this handler leaves no press behind. Both
    // buttons are let go without asking which one was down.
    const Element pressed = std::exchange(pressed_, Element::none);
    originalPress_.setPressed(false, clock_.now());
    polishedPress_.setPressed(false, clock_.now());
    keepTicking();
    update();
    const auto& review = model_.review();
    // The review may have gone since the press, and moving off the button before letting go
    // cancels the choice. A press and release on empty card space match as none and fall through
    // both branches.
    if (!review || elementAt(event->position()) != pressed)
        return;
    if (pressed == Element::sendOriginal)
        model_.choose(AgentReviewChoice::original, review->id);
    else if (pressed == Element::sendPolished)
        model_.choose(AgentReviewChoice::polished, review->id);
}

void AgentReviewRootView::wheelEvent(QWheelEvent* event) {
    if (elementAt(event->position()) != Element::message)
        return;
    // Pixel deltas are used as they come when the device reports them. Otherwise a wheel step of
    // 120 becomes 40 pixels, and a half step of 60 becomes 20. The sign is turned for scrollBy, so
    // a positive delta moves back towards the start of the message.
    const double delta =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 40;
    scroll_.scrollBy(-delta);
    update();
}

QString AgentReviewRootView::toolTipAt(QPointF point) const {
    return elementAt(point) == Element::more ? moreTooltip : QString();
}

} // namespace corvelle
