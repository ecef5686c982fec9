/*
 * Draws four small views: a tile with a check badge that pops in, a strip of menu bar with a
 * pulsing ring and arrow at one item, words with an arrow turned towards the tray, and a tinted
 * pill. The strip and the arrow note the time of their first moving show and work out each frame
 * from the time passed since, with no state stepped along. The badge instead waits in a
 * cancellable task, then starts a spring and a burst. In snapshots all of them hold a resting
 * look, and under reduce motion the strip and arrow do too.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishPieces.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/ScreenGeometry.h"
#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <cmath>

namespace corvelle {

namespace {

// Read anew on every call, so a view already moving goes to its resting look as soon as reduce
// motion is switched on.
bool standsStill(const QWidget* view) {
    const EnvironmentValues values = EnvironmentValues::at(view);
    return values.reduceMotion || values.snapshot || EnvironmentValues::at(view, onboardingSnapshotMode);
}

} // namespace

OnboardingFinishBadge::OnboardingFinishBadge(bool ready, QWidget* parent)
    : PaintedView(parent), ready_(ready) {
    setFixedSize(64, 64);
    // The effect keeps both closures, so they hold a guarded pointer and draw nothing once the
    // badge is gone.
    QPointer<OnboardingFinishBadge> self(this);
    // The number closing each call below is how far that drawing passes the tile's edge: the burst
    // reaches 75 from the centre, 43 more than the tile's 32, and the check 8. The view itself
    // stays 64 by 64, which is why neither is drawn in paint().
    OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(this);
    // The burst behind the tile, 150 across.
    effect.setBackdrop(
        [self](QPainter& painter, const QRectF& rect) {
            if (!self)
                return;
            const Appearance appearance = self->environment().appearance;
            OnboardingBurst::paint(painter, rect.center(), 150, Theme::accent().resolved(appearance),
                                   Theme::accent().resolved(appearance),
                                   self->burstView_.progress(self->now()));
        },
        150.0 / 2 - 32);
    // The check badge over the tile's bottom-right corner, 8 beyond it.
    effect.setOverlay(
        [self](QPainter& painter, const QRectF& rect) {
            if (!self)
                return;
            const auto [scale, opacity] = self->badge(self->now());
            if (opacity <= 0.001)
                return;
            // On a tile of 64 the box runs from 48 to 72 both ways, so a third of it hangs over
            // the corner.
            const QRectF box(rect.right() - 24 + 8, rect.bottom() - 24 + 8, 24, 24);
            painter.save();
            // Multiplied into the opacity already set, since setOpacity() replaces it and the
            // check would otherwise ignore a fade of the whole tile.
            painter.setOpacity(painter.opacity() * opacity);
            // Moving to the centre and back makes the check grow from its middle; a bare scale()
            // would slide it away from the corner.
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // The white disc is 20 across under a symbol of 24, so it backs the symbol without
            // showing as a rim around it.
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
            Symbols::paint(painter, u"checkmark.circle.fill", box, 24, Symbols::Weight::semibold,
                           QColor(Qt::white), Theme::good().resolved(self->environment().appearance));
            painter.restore();
        },
        8);
}

OnboardingFinishBadge::~OnboardingFinishBadge() {
    // Ends a wait still under way, so that the pop isn't started for a badge being destroyed.
    task_.cancel();
}

QString OnboardingFinishBadge::accessibleText() const {
    return ready_ ? QStringLiteral("Corvelle, ready") : QStringLiteral("Corvelle");
}

std::pair<double, double> OnboardingFinishBadge::badge(Clock::TimePoint now) const {
    const EnvironmentValues values = environment();
    // Tested before the snapshot case, so a badge that isn't ready shows no check in snapshots
    // either.
    if (!ready_)
        return {0.2, 0};
    if (EnvironmentValues::at(this, onboardingSnapshotMode) || values.snapshot)
        return {1, 1};
    const double p = pop_.value(now);
    // The spring may pass 1, and the scale follows while the opacity is held: p = 0.5 gives a
    // scale of 0.6 at half opacity, p = 1.1 gives 1.08 at full opacity.
    return {0.2 + 0.8 * p, std::clamp(p, 0.0, 1.0)};
}

void OnboardingFinishBadge::setReady(bool ready) {
    // Setting the same value again returns here, so it can't restart a pop that is waiting or
    // running.
    if (ready == ready_)
        return;
    // Stored before the calls below, as accessibleText() and popIn() both read it. Going back to
    // not ready hides the check at once through badge(), and popIn() then only cancels.
    ready_ = ready;
    update();
    announceNameChange();
    popIn();
}

void OnboardingFinishBadge::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window returns; those
    // don't play the pop again.
    if (!event->spontaneous())
        popIn();
}

void OnboardingFinishBadge::hideEvent(QHideEvent* event) {
    PaintedView::hideEvent(event);
    // Matches showEvent(): only a hide made by the application ends the wait, so a pop waiting
    // while the window is minimized still takes place.
    if (!event->spontaneous())
        task_.cancel();
}

void OnboardingFinishBadge::popIn() {
    // Restarted by every change of readiness; nothing while not ready or in snapshots.
    task_.cancel();
    const EnvironmentValues values = environment();
    // A badge made ready while hidden starts nothing here; showEvent() calls again once it is
    // visible.
    if (!ready_ || EnvironmentValues::at(this, onboardingSnapshotMode) || values.snapshot || !isVisible())
        return;
    task_.start([this](const CancellationToken& token) { popLater(token); });
}

// The token is taken by value so that it lives in the coroutine across the wait, where a reference
// could be left dangling.
QCoro::Task<> OnboardingFinishBadge::popLater(CancellationToken token) {
    QPointer<OnboardingFinishBadge> self(this);
    // A cancelled wait gives false. `self` is tested after the wait because the badge can be
    // destroyed during it; nothing below suspends again, so members can be used freely from here.
    if (!co_await OnboardingClock::pause(0.45, token) || !self)
        co_return;
    shown_ = true;
    const MotionPolicy motion = this->motion();
    // The curve is marked to jump under reduce motion, so the check then appears at full size
    // after the same wait instead of springing.
    pop_.animate(1, Curve::springy(Spring{0.4, 0.55, 0}).jumpsUnderReduceMotion(), motion, now());
    // A rising count gives the burst a trigger it hasn't had before, so every pop sets off its own
    // burst.
    ++burst_;
    burstView_.setTrigger(burst_, now(), motion);
    update();
}

void OnboardingFinishBadge::paint(QPainter& painter, Clock::TimePoint) {
    BrandTile(64).paint(painter, QPointF(0, 0), environment().appearance);
}

bool OnboardingFinishBadge::isAnimating(Clock::TimePoint now) const {
    // Either may outlast the other, and frames must keep coming until both have ended.
    return pop_.isAnimating(now) || burstView_.isAnimating(now);
}

namespace {
constexpr double stripTop = 9; // room for the grown ring above the strip
constexpr double stripHeight = 28;
const Repeating menuBarPulse{Curve::easeInOut(1.1), -1, false};
const Repeating pointerNudge{Curve::easeInOut(0.8), -1, true};
} // namespace

OnboardingMenuBarIllustration::OnboardingMenuBarIllustration(OnboardingHome home, QWidget* parent)
    : PaintedView(parent), home_(home) {
    // Just enough for the arrow at its lowest: the strip's centre at 23, plus 15, plus a drop of
    // 23, ends at 61.
    setFixedHeight(62);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingMenuBarIllustration::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    // Set once and kept, so hiding and showing again doesn't reset the rhythm. If motion was off
    // at the first show, a later one can still set it.
    if (!started_ && !standsStill(this))
        started_ = now();
}

OnboardingMenuBarIllustration::Pulse OnboardingMenuBarIllustration::pulse(Clock::TimePoint now) const {
    // The resting look equals the start of the pulse (p = 0), so motion begins without a jump.
    if (!started_ || standsStill(this))
        return {0.9, 0.9, 23};
    const double p = menuBarPulse.progress(secondsBetween(*started_, now));
    // From p = 0 to 1 the ring's scale goes from 0.9 to 1.5 as it fades from 0.9 to 0, and the
    // arrow rises by 4, from 23 to 19.
    return {0.9 + 0.6 * p, 0.9 * (1 - p), 23 - 4 * p};
}

QRectF OnboardingMenuBarIllustration::itemRect() const {
    const double centreY = stripTop + stripHeight / 2;
    if (home_ == OnboardingHome::applicationsMenu)
        return QRectF(12, centreY - 11, 30, 22);
    // Left of the network, battery and clock, as a tray sits.
    const QFont clockFont = Theme::systemFont(11.5, QFont::Medium);
    const double clock = QFontMetricsF(clockFont).horizontalAdvance(QStringLiteral("Tue 9:41"));
    // These widths and gaps of 12 repeat the steps paint() takes from the right, and the two must
    // change together. With a width of 400, a clock of 50, a battery of 20 and a network symbol of
    // 15, the right edge is 267 and the item spans 237 to 267.
    const double right = width() - 12 - clock - 12 - Symbols::size(u"battery.75percent", 12).width() - 12 -
                         Symbols::size(u"wifi", 12).width() - 12;
    return QRectF(right - 30, centreY - 11, 30, 22);
}

void OnboardingMenuBarIllustration::paint(QPainter& painter, Clock::TimePoint now) {
    const Appearance appearance = environment().appearance;
    const bool dark = appearance == Appearance::dark;
    const QRectF strip(0, stripTop, width(), stripHeight);
    painter.fillPath(Drawing::roundedRect(strip, 8),
                     dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.05f));
    const QColor foreground = Drawing::withAlpha(Theme::ink().resolved(appearance), 0.85);

    // The right end: network, battery and the clock, as on a panel.
    const QFont clockFont = Theme::systemFont(11.5, QFont::Medium);
    double x = strip.right() - 12;
    const double clockWidth = QFontMetricsF(clockFont).horizontalAdvance(QStringLiteral("Tue 9:41"));
    painter.setFont(clockFont);
    painter.setPen(foreground);
    painter.drawText(QRectF(x - clockWidth, strip.top(), clockWidth, strip.height()), Qt::AlignCenter,
                     QStringLiteral("Tue 9:41"));
    x -= clockWidth + 12;
    // Placed from right to left, so the battery comes first and ends up beside the clock.
    for (const QString& symbol : {QStringLiteral("battery.75percent"), QStringLiteral("wifi")}) {
        const double w = Symbols::size(symbol, 12).width();
        Symbols::paint(painter, symbol, QRectF(x - w, strip.top(), w, strip.height()), 12,
                       Symbols::Weight::medium, foreground);
        x -= w + 12;
    }

    const QRectF item = itemRect();
    // Read once, so that the ring and the arrow show the same moment of the pulse.
    const Pulse now_ = pulse(now);
    const QPointF centre = item.center();
    painter.save();
    painter.setPen(QPen(Drawing::withAlpha(Theme::accent().resolved(appearance), 0.6 * now_.opacity), 2));
    painter.setBrush(Qt::NoBrush);
    // The radius grows from 13.5 to 22.5; with the centre at 23 that still fits under the view's
    // top edge, thanks to the space left above the strip.
    painter.drawEllipse(centre, 15 * now_.scale, 15 * now_.scale);
    painter.restore();
    // The item: a tile with the launcher's symbol, or bare with the tray's mark on it.
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor fill = Drawing::withAlpha(Theme::accent().resolved(appearance), 0.22);
    const SymbolTile::Style tile{item.width(), 5, {fill, fill}, 12, Symbols::Weight::semibold, {ink, ink}};
    const bool tray = home_ == OnboardingHome::tray;
    SymbolTile::paint(painter, item, tray ? QStringView() : QStringView(u"square.grid.2x2"), tile,
                      appearance);
    if (tray) {
        const QRectF mark(centre.x() - 9, centre.y() - 7.5, 18, 15);
        painter.fillPath(BrandMark().path(mark), ink);
    }
    // The arrow hangs below the item and points up at it.
    const double arrowHeight = 13;
    // The arrow's lower end moves between 61 and 57, so its tip stays at 44 or lower, clear of the
    // item, which ends at 34.
    const double bottom = centre.y() + 15 + now_.arrowDrop;
    Symbols::paint(painter, u"arrow.up", QRectF(centre.x() - 8, bottom - arrowHeight, 16, arrowHeight), 13,
                   Symbols::Weight::bold, Theme::accentText().resolved(appearance));
}

bool OnboardingMenuBarIllustration::isAnimating(Clock::TimePoint) const {
    // The pulse repeats, so it is visibility and not an end time that stops the frames.
    return started_.has_value() && !standsStill(this) && isVisible();
}

OnboardingCornerPointer::OnboardingCornerPointer(QWidget* parent) : PaintedView(parent) {
    // Clicks pass through to whatever lies beneath the arrow and its words.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

// Works from its arguments alone. The icon's own place is used if known; otherwise the tray is
// inferred from the space that panels take off the screen.
OnboardingCornerPointer::Direction OnboardingCornerPointer::towardTray(const QRect& window,
                                                                       const std::optional<QRect>& icon,
                                                                       const QList<TrayScreen>& screens) {
    const QPoint centre = window.center();
    std::optional<QPoint> target;
    if (icon && icon->isValid()) {
        target = icon->center();
    } else {
        const TrayScreen* screen = nullptr;
        // Takes the screen holding the window's centre, or the first in the list if none does. An
        // empty list leaves it null.
        for (const TrayScreen& candidate : screens)
            if (!screen || candidate.frame.contains(centre))
                screen = &candidate;
        if (screen && screen->available.isValid()) {
            const QRect& frame = screen->frame;
            const QRect& free = screen->available;
            // The gaps show where a panel lies: a screen of 1920 by 1080 whose free area starts at
            // y = 32 gives top = 32 and bottom = 0, so the target is the top-right corner. A panel
            // along the top or bottom is preferred to one at the side, and equal gaps count as
            // top.
            const int top = free.top() - frame.top(), bottom = frame.bottom() - free.bottom();
            const int left = free.left() - frame.left(), right = frame.right() - free.right();
            // A tray sits at the far end of its panel.
            if (top > 0 || bottom > 0)
                target = QPoint(frame.right(), top >= bottom ? frame.top() : frame.bottom());
            else if (left > 0 || right > 0)
                target = QPoint(left > right ? frame.left() : frame.right(), frame.bottom());
        }
    }
    // With no icon and no panel found there is nothing to aim at, so the default direction is
    // returned.
    if (!target)
        return {};
    // A target level with the centre counts as down, and one straight above or below it as right.
    return {target->y() < centre.y(), target->x() >= centre.x()};
}

OnboardingCornerPointer::Direction OnboardingCornerPointer::direction() const {
    const Platform& platform = Platform::current();
    QList<TrayScreen> screens;
    // Platforms may lack screens or a tray, so both are tested. Frames are turned into native
    // coordinates to be compared with the window's geometry.
    if (platform.screens)
        for (const ScreenArea& area : platform.screens->screens())
            screens.push_back({platform.screens->toNative(area.frame).toAlignedRect(),
                               platform.screens->toNative(area.visibleFrame).toAlignedRect()});
    const std::optional<QRect> icon = platform.tray ? platform.tray->iconGeometry() : std::nullopt;
    // The geometry is that of the top-level window, not of this small view. paint() asks each
    // time, so the arrow follows a moved window at its next drawing.
    return towardTray(window()->geometry(), icon, screens);
}

const QString& OnboardingCornerPointer::text() {
    static const QString words = QStringLiteral("In the tray");
    return words;
}

QSize OnboardingCornerPointer::sizeHint() const {
    const double textWidth =
        QFontMetricsF(Theme::systemFont(11.5, QFont::DemiBold)).horizontalAdvance(text());
    // Room for the arrow's nudge on both sides.
    return {int(std::ceil(textWidth + 4 + 22 + 12)), 40};
}

void OnboardingCornerPointer::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    if (!started_ && !standsStill(this))
        started_ = now();
}

QPointF OnboardingCornerPointer::nudge(Clock::TimePoint now) const {
    if (!started_ || standsStill(this))
        return {-2, 2};
    const double p = pointerNudge.progress(secondsBetween(*started_, now));
    // Moves along the arrow's own diagonal, from (-2, 2) at p = 0 to (5, -5) at p = 1; the resting
    // place above is the p = 0 end.
    return QPointF(-2, 2) + QPointF(7, -7) * p;
}

void OnboardingCornerPointer::paint(QPainter& painter, Clock::TimePoint now) {
    const QColor color = Theme::accentText().resolved(environment().appearance);
    const QFont font = Theme::systemFont(11.5, QFont::DemiBold);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, 16, textWidth + 1, QFontMetricsF(font).height()), Qt::AlignLeft | Qt::AlignTop,
                     text());
    const QRectF arrow(textWidth + 4 + 5, 5, 22, 22);
    // The arrow is drawn up and to the right, then turned over towards the tray; its nudge with it.
    const Direction towards = direction();
    painter.save();
    painter.translate(arrow.center());
    // Mirrored about the arrow's centre: for a tray down and to the left both factors are -1, and
    // a nudge of (5, -5) becomes (-5, 5), still towards the tray.
    painter.scale(towards.right ? 1 : -1, towards.up ? 1 : -1);
    painter.translate(-arrow.center());
    Symbols::paint(painter, u"arrow.up.right", arrow.translated(nudge(now)), 22, Symbols::Weight::bold,
                   color);
    painter.restore();
}

bool OnboardingCornerPointer::isAnimating(Clock::TimePoint) const {
    return started_.has_value() && !standsStill(this) && isVisible();
}

OnboardingPill::OnboardingPill(QString symbol, QString text, AdaptiveColor tint, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), text_(std::move(text)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingPill::set(QString symbol, QString text, AdaptiveColor tint) {
    // Compared before the moves below, which replace the old text and empty the new one.
    const bool renamed = text != text_;
    symbol_ = std::move(symbol);
    text_ = std::move(text);
    tint_ = std::move(tint);
    // The size hint depends on the symbol and the text, so the layout must ask for it again.
    updateGeometry();
    update();
    if (renamed)
        announceNameChange();
}

QSize OnboardingPill::sizeHint() const {
    const QFontMetricsF metrics(Theme::systemFont(12, QFont::Medium));
    // Margins of 10 and a gap of 5, the same as in paint(): a symbol of 12 and a text of 60.2 make
    // 97.2, rounded up to 98 so that the last letter isn't cut.
    const double width = 10 + Symbols::size(symbol_, 11).width() + 5 + metrics.horizontalAdvance(text_) + 10;
    return {int(std::ceil(width)), int(std::ceil(metrics.height() + 10))};
}

void OnboardingPill::paint(QPainter& painter, Clock::TimePoint) {
    const QColor tint = tint_.resolved(environment().appearance);
    painter.fillPath(Drawing::capsule(QRectF(rect())), Drawing::withAlpha(tint, 0.12));
    const double symbolWidth = Symbols::size(symbol_, 11).width();
    Symbols::paint(painter, symbol_, QRectF(10, 0, symbolWidth, height()), 11, Symbols::Weight::semibold,
                   tint);
    painter.setFont(Theme::systemFont(12, QFont::Medium));
    painter.setPen(tint);
    // The rectangle is deliberately as wide as the whole pill and runs past its right edge; the
    // text is left-aligned, so only its starting point counts.
    painter.drawText(QRectF(10 + symbolWidth + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
}

} // namespace corvelle
