/*
 * Draws a small badge that reports how far the polishing of a text has come: a round glyph that
 * can widen into a labelled pill, with glows, shadows and an applied burst around it. Free
 * functions turn a state into coloured label runs, a width and spoken text. The model's changed
 * signal leads to sync(), which compares the model with what was shown last, starts the animations
 * from one shared instant and then records the new state, so its comparisons must come before its
 * recording. The paint and region methods start no animation: they read the animated values at the
 * instant they are given. Mouse input drives the press effect here and otherwise goes to the
 * model.
 */
#include "CorvelleOverlay/IndicatorView.h"

#include "CorvelleShared/Text/Readability.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelle {

using namespace Drawing;
using namespace OverlayStyle;
using Case = IndicatorState::Case;
using Kind = IndicatorState::Kind;

namespace IndicatorTexts {

namespace {
// On dark backgrounds the accent comes from the text variant of the theme colour, on light ones
// from the plain accent; accentMark below makes the same choice for the glyph, so "Retry" and the
// mark match.
QColor accentColor(Appearance appearance) {
    return appearance == Appearance::dark ? Theme::accentText().dark : Theme::accent().light;
}
const QString dot = QStringLiteral("\u00B7");
} // namespace

// The runs stand in reading order, and the dots between them are runs of their own, so they get
// the same spacing as words. An empty list means the state has no label: sync() then keeps the
// pill closed even when the model asks for it expanded.
QList<Run> label(const IndicatorState& state, Appearance a) {
    const QColor primary = primaryLabel(a), secondary = secondaryLabel(a), tertiary = tertiaryLabel(a);
    switch (state.which()) {
    case Case::watching:
        return {{QStringLiteral("Polish now"), primary}};
    case Case::analyzing:
        return {{QStringLiteral("Reading\u2026"), secondary}};
    case Case::streaming:
        return {{QStringLiteral("Rewriting\u2026"), secondary}};
    case Case::applying:
        return {{QStringLiteral("Applying\u2026"), secondary}};
    case Case::ready: {
        // With fewer than one word saved there is no count worth showing, so the label asks for a
        // review instead of showing a minus figure.
        const QString count =
            state.number() < 1 ? QStringLiteral("Review") : SavedWords::minus(state.number());
        return {{QStringLiteral("Polish"), Qt::white},
                {dot, QColor::fromRgbF(1, 1, 1, 0.6f)},
                {count, Qt::white}};
    }
    case Case::tooLong:
        return {{QStringLiteral("Too long \u2014 select a part"), primary},
                {dot, tertiary},
                {QLocale().toString(qlonglong(state.number())) + QStringLiteral(" words"), secondary}};
    case Case::applied:
        return {};
    // The message has no fixed length, so its run carries a maximum width: its own width, or 230
    // points if it is longer. A message 180 points wide keeps 180; one of 400 gets 230 and
    // paintLabel shortens it with an ellipsis. Without the cap the pill would grow with the
    // message.
    case Case::failed:
        return {{state.message(), primary,
                 std::min(230.0, TextMetrics::width(state.message(), 12, QFont::DemiBold))},
                {dot, tertiary},
                {QStringLiteral("Retry"), accentColor(a)}};
    case Case::tip:
        return {{FirstUseTips::title(state.firstUseTip()), primary},
                {dot, tertiary},
                {FirstUseTips::detail(state.firstUseTip()), secondary}};
    case Case::polished:
        return {{QStringLiteral("Already clear"), primary}};
    case Case::copied:
        return {{QStringLiteral("Copied"), primary},
                {dot, tertiary},
                {QStringLiteral("press Ctrl+V to paste"), secondary}};
    }
    return {};
}

// Sums the run widths plus 5 points between neighbours: runs of 40, 4 and 30 give 74 + 2 * 5 = 84.
// paintLabel advances by the same widths and the same gap, so the two must change together or the
// text will not fit the pill. The check for an empty list avoids a width of -5.
double labelWidth(const QList<Run>& runs) {
    if (runs.isEmpty())
        return 0;
    double width = 5 * double(runs.size() - 1);
    for (const Run& run : runs)
        width += run.maxWidth > 0 ? run.maxWidth : TextMetrics::width(run.text, 12, QFont::DemiBold);
    return width;
}

// The spoken text stands in for the label, so it also covers states whose label is empty, such as
// applied. The card's presentation matters in the ready state alone, where the same press hides or
// shows the suggestion. Counts below one are left out of the ready and applied sentences.
QString accessibilityLabel(const IndicatorState& state, bool isCardPresented) {
    const qsizetype n = state.number();
    switch (state.which()) {
    case Case::watching:
        return QStringLiteral("Corvelle: polish this text");
    case Case::analyzing:
        return QStringLiteral("Corvelle is reading your text. Show progress");
    case Case::streaming:
        return QStringLiteral("Corvelle is rewriting your text. Show progress");
    case Case::applying:
        return QStringLiteral("Corvelle is writing the rewrite into your text. Show progress");
    case Case::ready:
        if (isCardPresented)
            return QStringLiteral("Hide suggested rewrite");
        return QStringLiteral("Suggested rewrite ready") +
               (n >= 1 ? QStringLiteral(", ") + SavedWords::fewer(n) : QString()) +
               QStringLiteral(". Show suggestion");
    case Case::tooLong:
        return QStringLiteral("Corvelle: this text is too long to review, ") +
               QLocale().toString(qlonglong(n)) + QStringLiteral(" words. ") +
               QStringLiteral("Select the part you want reviewed.");
    case Case::applied:
        return n >= 1 ? QStringLiteral("Rewrite applied, ") + SavedWords::fewer(n)
                      : QStringLiteral("Rewrite applied");
    case Case::failed:
        return QStringLiteral("Corvelle couldn't polish this text: ") + state.message() +
               QStringLiteral(". Retry");
    case Case::tip:
        return FirstUseTips::accessibilityText(state.firstUseTip());
    case Case::polished:
        return QStringLiteral("Corvelle: this text is already clear");
    case Case::copied:
        return QStringLiteral(
            "Corvelle couldn't write into this field. The rewrite is on the clipboard: press "
            "Control-V to paste");
    }
    return {};
}

// Lists the kinds that are plain messages; whatever is not listed counts as a button, so a new
// kind is announced as one until it is added here.
bool hasButtonTrait(const IndicatorState& state) {
    switch (state.kind()) {
    case Kind::tooLong:
    case Kind::applied:
    case Kind::polished:
    case Kind::copied:
        return false;
    default:
        return true;
    }
}

} // namespace IndicatorTexts

namespace {
QColor accentMark(const EnvironmentValues& e) {
    return e.dark() ? Theme::accentText().dark : Theme::accent().light;
}

// These are the same colours as AppliedBurst::tagFill, so the badge and its tag look alike; change
// both together.
QColor baseFill(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(0.17f, 0.17f, 0.19f) : QColor(Qt::white);
}

// A polished badge keeps full opacity while its check is on view and dims once it has settled into
// the mark.
bool dimsAtRest(const IndicatorState& state, bool settled) {
    return state.which() == Case::watching || state.which() == Case::tooLong ||
           (state.which() == Case::polished && settled);
}
} // namespace

// The connection comes first and the sync second, so the view starts from the model's present
// state and follows it from there.
IndicatorRootView::IndicatorRootView(IndicatorModel& model, Clock& clock, QWidget* parent)
    : AnimatedRootView(clock, parent), model_(model) {
    connect(&model_, &IndicatorModel::changed, this, &IndicatorRootView::sync);
    sync();
}

IndicatorRootView::~IndicatorRootView() = default;

// Clearing the flag makes the next sync() treat the glyph as new and apply its values without
// motion, so colours and layers of the old environment do not fade into the new one. The applied
// burst does not look at this flag, so it is not restarted.
void IndicatorRootView::environmentChanged() {
    synced_ = false; // a snapshot settles everything at once
    sync();
}

void IndicatorRootView::sync() {
    // The clock is read once, so that everything started by this sync shares one start and stays
    // in step.
    const Clock::TimePoint now = clock_.now();
    // The first sync shows the model as it is.
    const MotionPolicy motion{model_.reduceMotion(), !synced_ || environment_.snapshot};
    const bool animated = !motion.still;
    const IndicatorState state = model_.state();
    const bool settled = model_.polishedSettled();
    // Kinds are compared, not cases: going from one case to another within the working kind
    // changes the label but leaves the glyph alone, so the ring keeps turning without a jump.
    const bool kindChanged = !synced_ || state.kind() != shown_.kind();
    const Curve overlay = Curve::overlay();
    const Curve settling = Curve::easeInOut(0.5).orUnderReduceMotion(Curve::quick());

    // Glyph: a new kind replaces the glyph (grow from 0.6 and fade; a fade alone under reduce motion).
    if (kindChanged) {
        // The outgoing glyph is taken from the shown_ fields, which still hold the previous state
        // here. Without motion there is nothing to fade from, and an older outgoing glyph must go
        // too.
        if (animated)
            previousGlyph_ = Glyph{shown_, shownSettled_};
        else
            previousGlyph_.reset();
        // Starts from 0 even if an earlier swap is still running; that swap's outgoing glyph has
        // just been replaced or dropped.
        glyphSwap_.set(0);
        glyphSwap_.animate(1, overlay, motion, now);
        if (state.kind() == Kind::working)
            ring_.appear(now);
        if (state.which() == Case::applied || state.which() == Case::polished)
            check_.appear(now);
        // A badge that arrives already settled starts at the mark, with no fade from the check.
        // For other kinds this resets the value to 0, which is why paintGlyph does not read it for
        // an outgoing polished glyph.
        settle_.set(state.which() == Case::polished && settled ? 1 : 0);
    } else if (state.which() == Case::polished && settled != shownSettled_) {
        settle_.animate(settled ? 1 : 0, settling, motion, now);
    }
    // Under reduce motion the mark never pulses.
    pulse_.setPulsing(state.kind() == Kind::working && !motion.reduceMotion, now, environment_.snapshot);

    // Background layers change only their opacity, with the kind.
    const bool ready = state.which() == Case::ready, applied = state.which() == Case::applied;
    const bool presented = model_.isCardPresented();
    // One of the base, accent and success layers has target 1 and the other two 0, so a change of
    // kind cross-fades the fill. For ready the targets are base 0, accent 1, success 0 and sheen
    // 1.
    baseLayer_.animate(ready || applied ? 0 : 1, overlay, motion, now);
    accentLayer_.animate(ready ? 1 : 0, overlay, motion, now);
    successLayer_.animate(applied ? 1 : 0, overlay, motion, now);
    sheenLayer_.animate(ready || applied ? 1 : 0, overlay, motion, now);
    ringLayer_.animate(ready && presented ? 1 : 0, overlay, motion, now);
    appliedGlowLayer_.animate(applied ? 1 : 0, overlay, motion, now);
    // The ring and the glow exclude each other: a ready badge has the ring while its card is open
    // and glows otherwise.
    const bool glowing = ready && !presented;
    // The breathing begins anew when the glow was off or the ready state itself has changed, not
    // on unrelated model changes such as hovering. The target must be read before the animate call
    // below, which sets it to 1.
    if (glowing && (glowLayer_.target() == 0 || !(glowState_ == state)))
        glow_.appear(now);
    glowState_ = state;
    glowLayer_.animate(glowing ? 1 : 0, Curve::easeInOut(0.2), motion, now);

    // The applied burst, anew for every epoch.
    const auto& place = model_.linePlace();
    // The place is handed over on each sync, not just when the burst starts, so the tag follows if
    // the line or the blending changes while it shows.
    burst_.place(place ? std::optional<QRectF>(place->line) : std::nullopt, place && place->leading,
                 environment_.translucent);
    // Starts on entering the applied state, or on a new epoch while already in it, so that a
    // second rewrite applied straight after the first gets its own burst. It compares with shown_
    // and shownEpoch_ and so has to run before they are updated.
    if (applied && (!burstActive_ || model_.epoch() != shownEpoch_ || shown_.which() != Case::applied))
        burst_.appear(now, state.number(), model_.appliedDelay());
    burstActive_ = applied;

    // The pill and its label.
    const QList<IndicatorTexts::Run> runs = IndicatorTexts::label(state, environment_.appearance);
    const bool showLabel = model_.isPillExpanded() && !runs.isEmpty();
    // Past the badge's own square come 2 points before the text and 11 after it, rounded up to
    // whole points. With a 26-point badge and a label of 80.3, 26 + 2 + 80.3 + 11 = 119.3 becomes
    // 120.
    const double width =
        showLabel ? std::ceil(badgeSize + 2 + IndicatorTexts::labelWidth(runs) + 11) : badgeSize;
    pillWidth_.animate(width, overlay, motion, now);
    if (showLabel) {
        // The runs are replaced only while a label shows. When the pill closes, the old ones stay,
        // so the fading text still has something to draw. A new text in an already open pill
        // appears at once, without another fade.
        labelRuns_ = runs;
        if (!labelVisible_) {
            labelOpacity_.set(0);
            labelOpacity_.animate(1, Curve::easeOut(0.2), motion, now, 0.06);
        }
    } else if (labelVisible_) {
        labelOpacity_.animate(0, Curve::easeOut(0.08), motion, now);
    }
    labelVisible_ = showLabel;

    // Resting opacity: dimmed while idle-looking and not hovered.
    const bool hovering = model_.isHovering();
    // A change of hover takes precedence and answers quickly. Otherwise, a polished badge that has
    // just settled dims on the same curve as its check turning into the mark, so both finish
    // together; other changes go with the overlay curve.
    const Curve restingCurve = hovering != shownHovering_ ? Curve::snappy()
                               : (state.which() == Case::polished && settled != shownSettled_ && !kindChanged)
                                   ? settling
                                   : overlay;
    resting_.animate(dimsAtRest(state, settled) && !hovering ? 0.6 : 1, restingCurve, motion, now);

    // From here on the shown_ fields describe the new state. Moving these lines up would make the
    // comparisons above see no change, and neither glyph swap nor burst would start.
    shown_ = state;
    shownSettled_ = settled;
    shownHovering_ = hovering;
    shownPresented_ = presented;
    shownEpoch_ = model_.epoch();
    synced_ = true;

    // The laid-out size goes to the model; a change is reported once.
    const QSizeF size(width, badgeSize);
    // The size uses the final width, not the animated one, so whoever listens hears of one change
    // instead of one for each frame. The model gets the value before the callback runs, so the
    // callback can read it there.
    if (size != targetSize_ || model_.contentSize != size) {
        targetSize_ = size;
        const bool changed = model_.contentSize != size;
        model_.contentSize = size;
        if (changed && model_.onContentSizeChange)
            model_.onContentSizeChange();
    }
    setAccessibleName(accessibilityLabel());
    changed();
}

QSizeF IndicatorRootView::targetContentSize() const {
    return targetSize_;
}

// The badge at an instant, with its animated width. When it grows leading, its right edge stays
// put: with an offset of 100, a 26-point badge and a width of 120, left is 100 + 26 - 120 = 6 and
// right stays at 126. Otherwise the left edge stays at 100.
QRectF IndicatorRootView::badgeRect(Clock::TimePoint now) const {
    const QPointF offset = model_.badgeOffset();
    const double width = pillWidth_.value(now);
    const double left = model_.growsLeading() ? offset.x() + badgeSize - width : offset.x();
    return {left, offset.y(), width, badgeSize};
}

// The tag is placed from the glyph's square, not from the whole pill, just as in paintAt; the two
// must agree or the drawn region would miss part of the tag.
QRectF IndicatorRootView::tagRect(Clock::TimePoint now) const {
    if (shown_.which() != Case::applied)
        return {};
    return burst_.tagRect(glyphFrame(badgeRect(now)), now, badgeMotion());
}

// Covers the badge as wide as it is at this instant, plus the tag while it shows. Glows and
// shadows are not included.
QRegion IndicatorRootView::drawnRegion(QSize, Clock::TimePoint now) const {
    QRegion drawn = pixelRegion(capsule(badgeRect(now)));
    if (const QRectF tag = tagRect(now); !tag.isEmpty())
        drawn += pixelRegion(capsule(tag));
    return drawn;
}

// Uses the final width, unlike drawnRegion, so the region stays the same while the pill opens or
// closes. The rectangle is rounded outwards to whole pixels; the mouse handlers then narrow hits
// to the capsule as currently drawn.
QRegion IndicatorRootView::inputRegion(QSize) const {
    const QPointF offset = model_.badgeOffset();
    const double width = targetSize_.width();
    const double left = model_.growsLeading() ? offset.x() + badgeSize - width : offset.x();
    return QRegion(QRectF(left, offset.y(), width, badgeSize).toAlignedRect());
}

// The glyph keeps to the end of the pill that does not move, so it stays in place while the pill
// widens.
QRectF IndicatorRootView::glyphFrame(const QRectF& badge) const {
    return model_.growsLeading() ? QRectF(badge.right() - badgeSize, badge.top(), badgeSize, badgeSize)
                                 : QRectF(badge.left(), badge.top(), badgeSize, badgeSize);
}

bool IndicatorRootView::isAnimating(Clock::TimePoint now) const {
    const MotionPolicy motion = badgeMotion();
    if (motion.still)
        return false;
    // Each animated value that painting reads must be in this list; one left out could stop short
    // of its target when nothing else is moving.
    for (const AnimatedValue* value :
         {&glyphSwap_, &settle_, &pillWidth_, &labelOpacity_, &resting_, &baseLayer_, &accentLayer_,
          &successLayer_, &sheenLayer_, &ringLayer_, &glowLayer_, &appliedGlowLayer_})
        if (value->isAnimating(now))
            return true;
    // The working kind has no end of its own: its ring turns, or breathes under reduce motion, for
    // as long as the state lasts.
    if (shown_.kind() == Kind::working || pulse_.isAnimating(now) || press_.isAnimating(now))
        return true;
    // Breathing counts only while the glow is wanted; once its target is 0, the fade of the layer
    // is covered by the list above.
    if (glowLayer_.target() > 0 && glow_.isAnimating(now, motion))
        return true;
    if ((shown_.which() == Case::applied || shown_.which() == Case::polished) &&
        check_.isAnimating(now, motion))
        return true;
    return burstActive_ && burst_.isAnimating(now, motion);
}

void IndicatorRootView::paintAt(QPainter& painter, Clock::TimePoint now) {
    const MotionPolicy motion = badgeMotion();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF badge = badgeRect(now);
    const QRectF glyph = glyphFrame(badge);

    if (!environment_.translucent) {
        // Unblended, the window shows only the badge and the tag: their points start opaque in the
        // colour the badge rests in, so dimming and cross-fades blend into it, not into black.
        const Appearance a = environment_.appearance;
        const QColor resting = shown_.which() == Case::ready     ? Theme::accent().resolved(a)
                               : shown_.which() == Case::applied ? Theme::good().resolved(a)
                                                                 : baseFill(a);
        fillPixels(painter, pixelRegion(capsule(badge)), resting);
        if (shown_.which() == Case::applied) {
            const QRectF tag = burst_.tagRect(glyph, now, motion);
            if (!tag.isEmpty())
                fillPixels(painter, pixelRegion(capsule(tag)), AppliedBurst::tagFill(a));
        }
    }

    // Behind the button: the applied burst, centred on the glyph.
    const QPainterPath clear = clearOfText();
    // The burst is drawn before the resting opacity and the press scale are set, so neither
    // affects it, and it lies beneath the badge.
    if (shown_.which() == Case::applied) {
        painter.save();
        painter.setClipPath(clear, Qt::IntersectClip);
        burst_.paint(painter, glyph, now, motion, environment_);
        painter.restore();
    }

    painter.save();
    painter.setOpacity(resting_.value(now));
    const double pressed = press_.scale(now);
    // Scaling about the badge's centre takes the background, glyph and label along together.
    if (pressed != 1) {
        painter.translate(badge.center());
        painter.scale(pressed, pressed);
        painter.translate(-badge.center());
    }
    if (environment_.snapshot)
        paintBackground(painter, badge, clear, now);
    else
        paintKeptBackground(painter, badge, clear, now);

    const double swap = glyphSwap_.value(now);
    // Under reduce motion the glyphs only cross-fade.
    const bool scaling = !motion.reduceMotion;
    // Halfway through the swap, both glyphs are at scale 0.8 and half opacity: the old one shrinks
    // from 1 to 0.6 while the new one grows from 0.6 to 1. The outgoing glyph is kept after the
    // swap but no longer drawn once the value reaches 1.
    if (previousGlyph_ && swap < 1)
        paintGlyph(painter, *previousGlyph_, glyph, now, scaling ? 1 - 0.4 * swap : 1, 1 - swap);
    // The opacity is clamped because the swap value may leave the range 0 to 1; the scale may
    // follow it.
    paintGlyph(painter, Glyph{shown_, shownSettled_}, glyph, now, scaling ? 0.6 + 0.4 * swap : 1,
               std::clamp(swap, 0.0, 1.0));
    paintLabel(painter, badge, glyph, now);
    painter.restore();
}

// The area where glows, shadows and the burst may be drawn: the whole view without what lies above
// the line's top, across the full width, and without the line itself. With a line from y 40 to 60,
// everything above 40 is cut away, and between 40 and 60 the space beside the line stays free.
// Without a line the whole view is free.
QPainterPath IndicatorRootView::clearOfText() const {
    QPainterPath clear;
    clear.addRect(rect());
    const auto& place = model_.linePlace();
    // A badge placed above the line (where nothing else fits) has nothing to keep clear of.
    if (!place || model_.badgeOffset().y() < place->line.top())
        return clear;
    QPainterPath text;
    text.addRect(QRectF(0, 0, width(), place->line.top()));
    text.addRect(place->line);
    return clear.subtracted(text);
}

void IndicatorRootView::paintKeptBackground(QPainter& painter, const QRectF& badge, const QPainterPath& clear,
                                            Clock::TimePoint now) {
    // The picture is drawn at the painter's opacity onto clear pixels and blended whole: the same
    // pixels as drawing each shape straight onto the window's cleared memory.
    const double opacity = painter.opacity();
    // The key has to hold whatever paintBackground's result depends on: appearance, blending,
    // opacity, the badge's rectangle and the layer values. A new input to the drawing must be
    // added here too, or an outdated picture could be shown.
    size_t key = qHashMulti(0, int(environment_.appearance), environment_.translucent, opacity, badge.x(),
                            badge.y(), badge.width(), badge.height(), baseLayer_.value(now),
                            accentLayer_.value(now), successLayer_.value(now), sheenLayer_.value(now),
                            ringLayer_.value(now), appliedGlowLayer_.value(now));
    // The breathing enters the key only while the glow is visible, so a hidden glow does not make
    // the background count as changed.
    if (const double glow = glowLayer_.value(now); glow > 0)
        key = qHashMulti(key, glow, glow_.resting(now, badgeMotion()));
    // The clip is part of the picture as well, so its points go into the key: a moved line changes
    // where glows and shadows end.
    for (int k = 0; k < clear.elementCount(); ++k)
        key = qHashMulti(key, clear.elementAt(k).x, clear.elementAt(k).y);
    const QTransform device = painter.deviceTransform();
    // A background that changes from frame to frame (a glow that breathes, layers that cross-fade)
    // is drawn straight: a picture of it would be drawn anew each frame too, and blended besides.
    if (std::exchange(lastBackground_, qHashMulti(key, device.m11(), device.m22(), device.dx(),
                                                  device.dy())) != lastBackground_) {
        paintBackground(painter, badge, clear, now);
        return;
    }
    const QImage& picture = backgroundPicture_.picture(painter, key, QRectF(rect()), [&](QPainter& p) {
        p.setOpacity(opacity);
        paintBackground(p, badge, clear, now);
    });
    painter.save();
    // The picture already contains the painter's opacity, set inside the callback. Leaving it on
    // here would apply it twice: a badge resting at 0.6 would come out at 0.36.
    painter.setOpacity(1);
    drawImageInBands(painter, backgroundPicture_.bounds().topLeft(), picture);
    painter.restore();
}

// Paints from back to front: glows, the three fills with their shadows, the sheen, then the ring.
// During a change of kind, several fills are drawn over each other at partial opacity.
void IndicatorRootView::paintBackground(QPainter& painter, const QRectF& badge, const QPainterPath& clear,
                                        Clock::TimePoint now) {
    const bool dark = environment_.dark();
    const Appearance a = environment_.appearance;
    const QPainterPath shape = capsule(badge);
    const QColor accent = Theme::accent().resolved(a);
    const QColor good = Theme::good().resolved(a);
    // What the badge spreads around it stays off the text.
    auto around = [&](auto&& draw) {
        painter.save();
        painter.setClipPath(clear, Qt::IntersectClip);
        draw();
        painter.restore();
    };

    if (const double glow = glowLayer_.value(now); glow > 0)
        around([&] {
            painter.setOpacity(painter.opacity() * glow);
            glow_.paint(painter, badge, now, badgeMotion(), environment_);
        });
    if (const double applied = appliedGlowLayer_.value(now); applied > 0)
        around([&] { drawBlurred(painter, shape, withAlpha(good, 0.45 * applied), 6); });

    // Multiplies into the opacity already set, so a layer at 0.5 on a badge resting at 0.6 is
    // drawn at 0.3. Values are clamped, and layers that are practically invisible are skipped
    // along with the cost of their shadows.
    auto layer = [&](double opacity, auto&& draw) {
        if (opacity <= 0.001)
            return;
        painter.save();
        painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
        draw();
        painter.restore();
    };
    const double base = baseLayer_.value(now);
    // Shadows need blending with what lies behind the window, so they are left out where the
    // window is not translucent.
    const bool shadows = environment_.translucent;
    layer(base, [&] {
        if (shadows)
            around([&] {
                drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, dark ? 0.5f : 0.16f), 3.5, {0, 1.5});
            });
        painter.fillPath(shape, baseFill(a));
        strokeInsideKept(painter, outlinePicture_, shape,
                         dark ? QColor::fromRgbF(1, 1, 1, 0.13f) : QColor::fromRgbF(0, 0, 0, 0.09f), 0.5,
                         dark);
    });
    layer(accentLayer_.value(now), [&] {
        if (shadows)
            around([&] { drawShadow(painter, shape, withAlpha(accent, 0.4), 4, {0, 1.5}); });
        painter.fillPath(shape, accent);
    });
    layer(successLayer_.value(now), [&] {
        if (shadows)
            around([&] { drawShadow(painter, shape, withAlpha(good, 0.4), 4, {0, 1.5}); });
        painter.fillPath(shape, good);
    });
    layer(sheenLayer_.value(now), [&] {
        QLinearGradient sheen(badge.topLeft(), badge.bottomLeft());
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45f));
        sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.08f));
        strokeInsideKept(painter, sheenPicture_, shape, sheen, 0.75, 0);
    });
    layer(ringLayer_.value(now), [&] {
        // The capsule is 3 points larger on each side and its stroke 3 wide, so the ring fills the
        // band from the badge's edge outwards. It lies outside the badge and is therefore clipped
        // off the text.
        const QPainterPath ring = capsule(badge.adjusted(-3, -3, 3, 3));
        around([&] {
            strokeInsideKept(painter, ringPicture_, ring, withAlpha(accent, 0.35), 3, accent.rgba());
        });
    });
}

// Strokes through a kept picture, each caller with its own cache. The key knows the shape by its
// bounding box and the brush by `look` alone, so `look` must differ whenever the colours do: the
// outline passes the dark flag, the ring its accent, and the sheen 0, as its colours are fixed.
// Snapshots stroke directly.
void IndicatorRootView::strokeInsideKept(QPainter& painter, LayerCache& picture, const QPainterPath& shape,
                                         const QBrush& brush, double width, quint64 look) {
    if (environment_.snapshot) {
        strokeInside(painter, shape, brush, width);
        return;
    }
    const QRectF box = shape.boundingRect();
    picture.paint(painter, qHashMulti(look, box.x(), box.y(), box.width(), box.height(), width),
                  box.adjusted(-1, -1, 1, 1), [&](QPainter& p) { strokeInside(p, shape, brush, width); });
}

// Draws one glyph into its square; paintAt calls it for the outgoing and the incoming glyph, so it
// must go by `glyph` and not assume that it is the current state.
void IndicatorRootView::paintGlyph(QPainter& painter, const Glyph& glyph, const QRectF& frame,
                                   Clock::TimePoint now, double scale, double opacity) {
    if (opacity <= 0.001)
        return;
    const MotionPolicy motion = badgeMotion();
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    if (scale != 1) {
        painter.translate(frame.center());
        painter.scale(scale, scale);
        painter.translate(-frame.center());
    }
    const QSizeF markSize = MarkGlyph::size(16);
    const QPointF markOrigin(frame.center().x() - markSize.width() / 2,
                             frame.center().y() - markSize.height() / 2);
    const QColor accent = accentMark(environment_);
    switch (glyph.state.which()) {
    case Case::watching:
    case Case::tip:
        MarkGlyph::paint(painter, markOrigin, 16, accent);
        break;
    case Case::analyzing:
    case Case::streaming:
    case Case::applying:
        // The pulse blends the mark drawn once, as the card's mark does.
        if (environment_.snapshot)
            MarkGlyph::paint(painter, markOrigin, 16, accent, pulse_.opacity(now));
        else
            markPicture_.paint(
                painter, qHashMulti(0, accent.rgba()), QRectF(markOrigin, markSize).adjusted(-1, -1, 1, 1),
                [&](QPainter& p) { MarkGlyph::paint(p, markOrigin, 16, accent); }, pulse_.opacity(now));
        ring_.paint(painter, frame, now, motion, environment_);
        break;
    case Case::ready:
        MarkGlyph::paint(painter, markOrigin, 16, Qt::white);
        break;
    case Case::tooLong:
        Symbols::paint(painter, u"arrow.up.and.down.text.horizontal", frame, 11, Symbols::Weight::bold,
                       secondaryLabel(environment_.appearance));
        break;
    case Case::applied:
        check_.paint(painter, frame, Qt::white, now, motion);
        break;
    case Case::failed: {
        QPainterPath dot;
        dot.addEllipse(frame.center(), 4, 4);
        const QColor warning = Theme::warning().resolved(environment_.appearance);
        Drawing::drawShadow(painter, dot, withAlpha(warning, 0.6), 3);
        painter.fillPath(dot, warning);
        break;
    }
    case Case::polished: {
        // The check arrives, then gives way to the mark once settled.
        const double settled = glyph.settled == shownSettled_ && glyph.state == shown_
                                   ? settle_.value(now)
                                   : (glyph.settled ? 1 : 0);
        if (settled < 1) {
            painter.save();
            painter.setOpacity(painter.opacity() * (1 - settled));
            check_.paint(painter, frame, Theme::good().resolved(environment_.appearance), now, motion);
            painter.restore();
        }
        if (settled > 0)
            MarkGlyph::paint(painter, markOrigin, 16, accent, settled);
        break;
    }
    case Case::copied:
        Symbols::paint(painter, u"doc.on.clipboard", frame, 11, Symbols::Weight::bold, accent);
        break;
    }
    painter.restore();
}

void IndicatorRootView::paintLabel(QPainter& painter, const QRectF& badge, const QRectF& glyph,
                                   Clock::TimePoint now) {
    // Goes by the fading opacity and not by labelVisible_, so that the text of a closing pill is
    // drawn until it has faded.
    const double opacity = labelOpacity_.value(now);
    if (opacity <= 0.001 || labelRuns_.isEmpty())
        return;
    const QFont font = Drawing::font(12, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double width = IndicatorTexts::labelWidth(labelRuns_);
    // The text begins 2 points after the glyph or, when the pill grows leading, ends 2 points
    // before it; the order of the runs is the same in both.
    const double left = model_.growsLeading() ? glyph.left() - 2 - width : glyph.right() + 2;
    // Centres the font's height on the badge: with an ascent of 12 and a descent of 4, the
    // baseline lies 4 below the centre and the text reaches 8 to either side.
    const double baseline = badge.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    // The label is laid out at full width from the start; the clip lets it come into view as the
    // pill widens and keeps it inside the rounded ends.
    painter.setClipPath(capsule(badge), Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.setFont(font);
    double x = left;
    for (const IndicatorTexts::Run& run : labelRuns_) {
        const double runWidth =
            run.maxWidth > 0 ? run.maxWidth : TextMetrics::width(run.text, 12, QFont::DemiBold);
        const QString text =
            run.maxWidth > 0 ? metrics.elidedText(run.text, Qt::ElideRight, run.maxWidth) : run.text;
        painter.setPen(run.color);
        painter.drawText(QPointF(x, baseline), text);
        x += runWidth + 5;
    }
    painter.restore();
}

QString IndicatorRootView::accessibilityLabel() const {
    return IndicatorTexts::accessibilityLabel(model_.state(), model_.isCardPresented());
}

bool IndicatorRootView::hasButtonTrait() const {
    return IndicatorTexts::hasButtonTrait(model_.state());
}

QAccessible::Role IndicatorRootView::accessibleRole() const {
    return hasButtonTrait() ? QAccessible::Button : QAccessible::StaticText;
}

// The callback looks up the model's action when pressed, not when handed out, so an action set or
// cleared later counts. It holds the view's pointer and must not outlive the view.
std::function<void()> IndicatorRootView::accessiblePress() const {
    return [this] {
        if (model_.activate)
            model_.activate();
    };
}

// Mouse moves come in quick succession, so the model is told only when the value flips.
void IndicatorRootView::setHovering(bool hovering) {
    if (model_.isHovering() != hovering)
        model_.setIsHovering(hovering);
}

// The corners of the input rectangle lie outside the capsule and do not count as hovering.
void IndicatorRootView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF badge = badgeRect(clock_.now());
    setHovering(capsule(badge).contains(event->position()));
}

// Starts the press effect only; the action waits for the release. The ticking has to be kept up,
// since a resting badge may have no other animation running.
void IndicatorRootView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !capsule(badgeRect(clock_.now())).contains(event->position()))
        return;
    press_.setPressed(true, clock_.now());
    keepTicking();
    update();
}

void IndicatorRootView::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_.isPressed())
        return;
    press_.setPressed(false, clock_.now());
    keepTicking();
    update();
    // The press must have begun on the badge, and the pointer must still be over it: dragging off
    // before letting go cancels the action. The effect is released first in either case.
    if (capsule(badgeRect(clock_.now())).contains(event->position()) && model_.activate)
        model_.activate();
}

// Once the pointer has left, no further move event would clear the hover, and the badge would stay
// undimmed.
void IndicatorRootView::leaveEvent(QEvent*) {
    setHovering(false);
}

} // namespace corvelle
