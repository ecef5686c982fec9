/*
 * Runs a page made of a header and a body that come in one after another, and supplies its
 * subclasses with the drawing, placing and redraw tools for that body. showEvent() starts the
 * header's reveal and the added ones from a single time, then calls layoutControls() and appear();
 * hideEvent() calls disappear(). paint() draws the header from a kept picture and hands over to
 * paintBody(), for which paintScene() and paintCaptions() are meant. changedRegion() and
 * isAnimating() combine the reveals with what the subclass reports of its body. workAhead()
 * returns pieces that fill the same caches before the first frame.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"
#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/ScratchImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace corvelle {

OnboardingDemoStep::OnboardingDemoStep(OnboardingStepHeader header, QWidget* parent)
    : PaintedView(parent), header_(std::move(header)) {
    // The header is drawn with the page: its title names the page, the rest describes it.
    QStringList parts{header_.eyebrow};
    if (header_.subtitle)
        parts << *header_.subtitle;
    // Empty parts go before the join, so a page without an eyebrow is described as "Text" and not
    // as ". Text".
    parts.removeAll(QString());
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

QRectF OnboardingDemoStep::column() const {
    // A page of 860 by 502 gives a column of 748 by 488 at (56, 14). Narrower than 112, the width
    // stops at 0 instead of turning negative.
    return QRectF(sideMargin, topPadding, std::max(0.0, width() - 2 * sideMargin),
                  std::max(0.0, height() - topPadding));
}

double OnboardingDemoStep::belowHeader(double spacing) const {
    // The header's height depends on the column's width, so this has to be asked again after a
    // resize and not kept.
    return column().top() + header_.height(column().width()) + spacing;
}

void OnboardingDemoStep::startTimeline(OnboardingDemoTimeline& timeline) const {
    const EnvironmentValues values = environment();
    // Both settings go in before appear(), so the timeline starts out already knowing whether it
    // may move.
    timeline.setSnapshotMode(EnvironmentValues::at(this, onboardingSnapshotMode));
    timeline.setReduceMotion(values.reduceMotion);
    timeline.appear();
}

EnvironmentValues OnboardingDemoStep::sceneEnvironment() const {
    const EnvironmentValues values = environment();
    // Either snapshot flag makes the scene see a snapshot. Reduce motion and the clock are not
    // passed on here; followScene() gives a scene those itself.
    return {values.appearance, values.snapshot || EnvironmentValues::at(this, onboardingSnapshotMode)};
}

bool OnboardingDemoStep::snapshotMode() const {
    return EnvironmentValues::at(this, onboardingSnapshotMode);
}

OnboardingRevealModifier& OnboardingDemoStep::addReveal(double delay, double offset) {
    // Each reveal has its own allocation, so the returned reference, and the address that keys
    // revealLayers_, stay valid as the vector grows. One added while the page is already showing
    // starts only at the next show.
    reveals_.push_back(std::make_unique<OnboardingRevealModifier>(delay, offset));
    return *reveals_.back();
}

OnboardingDemoControl* OnboardingDemoStep::addReplay(std::function<void()> action) {
    auto* replay = new OnboardingDemoControl(QAccessible::Button, QStringLiteral("Replay"), this);
    replay->setAction(std::move(action));
    // The focus shape stands 4 points outside the control on every side: a 50 by 16 link gets one
    // of 58 by 24.
    replay->setFocusShape([](const QRectF& r) { return Drawing::roundedRect(r.adjusted(-4, -4, 4, 4), 6); });
    return replay;
}

double OnboardingDemoStep::replayOpacity(const OnboardingDemoControl& replay, Clock::TimePoint now) {
    return BrandLinkButtonStyle::opacity(true, replay.hoverAmount(now), replay.pressAmount(now));
}

void OnboardingDemoStep::paintScene(QPainter& painter, const OnboardingRevealModifier& reveal,
                                    const QRectF& frame, Clock::TimePoint now,
                                    const std::function<void(QPainter&)>& draw) const {
    // The reveal's bounds take in the scene's shadows and what springs past its edges.
    const QRectF bounds = frame.adjusted(-30, -20, 30, 40);
    auto drawScene = [&](QPainter& p) {
        // `draw` works from a (0, 0) origin and may change the painter freely, as its state is put
        // back afterwards.
        p.save();
        p.translate(frame.topLeft());
        draw(p);
        p.restore();
    };
    // A moving body changes with each frame, so a kept picture would be stale at once: it is
    // dropped and the scene is drawn directly.
    if (isBodyAnimating(now)) {
        revealLayers_.erase(&reveal);
        return paintRevealed(painter, reveal, bounds, now, drawScene);
    }
    // The key names all that makes the kept picture out of date: a followScene() call, the
    // appearance or the width. A new key has the layer draw the scene again.
    paintRevealedLayer(painter, reveal, bounds,
                       QStringLiteral("scene %1 %2 %3")
                           .arg(sceneChanges_)
                           .arg(int(environment().appearance))
                           .arg(frame.width()),
                       now, drawScene);
}

void OnboardingDemoStep::drawAhead(const QRectF& frame, const std::function<void(QPainter&)>& draw) const {
    // As paintScene() draws it, on the same fractions of a device pixel.
    const QRect area = frame.adjusted(-30, -20, 30, 40).toAlignedRect();
    const double ratio = devicePixelRatioF();
    ScratchImage scratch((QSizeF(area.size()) * ratio).toSize().expandedTo(QSize(1, 1)));
    QImage& picture = scratch.image();
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.translate(frame.topLeft() - area.topLeft());
    draw(painter);
}

void OnboardingDemoStep::paintRevealedLayer(QPainter& painter, const OnboardingRevealModifier& reveal,
                                            const QRectF& bounds, const QString& key, Clock::TimePoint now,
                                            const std::function<void(QPainter&)>& draw) const {
    // A finished reveal needs no kept picture, so its entry is freed; erasing one that isn't there
    // does nothing. Snapshots go the same way and draw the scene directly.
    if (!reveal.isAnimating(now) || environment().snapshot || snapshotMode()) {
        revealLayers_.erase(&reveal);
        return paintRevealed(painter, reveal, bounds, now, draw);
    }
    // Made while the scene is still hidden, its picture is drawn sharp as the scene slides and
    // fades in, and while still blurred, drawn small and blurred instead of the scene drawn anew.
    // (Kept blurred forms of a whole scene would take longer to make than the frames they serve.)
    OnboardingLayerCache& layer = revealLayers_[&reveal];
    // `look` is the reveal's state at this moment, and its opacity and blur choose among the three
    // ways below. All of them use the same key, so the picture made while hidden serves the later
    // frames.
    const OnboardingBlurSlideModifier look = reveal.at(now);
    const double room = OnboardingLayerCache::transitionRoom(0);
    const QRectF area = bounds.adjusted(-room, -room, room, room);
    // Nothing would be seen yet, so this frame's time goes into making the picture and nothing is
    // painted.
    if (look.opacity <= 0.001)
        return layer.prepare(OnboardingLayerCache::keptScale(painter), area, key, draw);
    if (look.blur >= 1)
        return look.paint(painter, bounds, [&](QPainter& p) { layer.paint(p, area, key, draw); });
    layer.paintTransition(painter, bounds, key, look, 0, draw);
}

QRectF OnboardingDemoStep::captionRowBelow(const QRectF& scene) {
    // A scene ending at 300 has its captions start at 316, with the same left edge and width.
    constexpr double spacing = 16;
    return QRectF(scene.left(), scene.bottom() + spacing, scene.width(), OnboardingCaptionRow::height);
}

void OnboardingDemoStep::paintCaptions(QPainter& painter, const OnboardingRevealModifier& reveal,
                                       const OnboardingCaptionRow& row, const QRectF& frame,
                                       const OnboardingDemoControl& replay, Clock::TimePoint now) const {
    const double opacity = replayOpacity(replay, now);
    const Appearance appearance = environment().appearance;
    paintRevealed(painter, reveal, captionArea(frame), now,
                  [&](QPainter& p) { row.paint(p, frame, now, appearance, opacity); });
}

QRectF OnboardingDemoStep::captionArea(const QRectF& row) {
    return row.adjusted(-10, -10, 10, 14);
}

std::vector<QRectF> OnboardingDemoStep::placed(std::vector<QRectF> areas, QPointF origin) {
    for (QRectF& area : areas)
        area.translate(origin);
    return areas;
}

std::vector<QRectF> OnboardingDemoStep::placed(std::vector<QRectF> areas, QPointF origin,
                                               const OnboardingCaptionRow& row, const QRectF& rowFrame,
                                               Clock::TimePoint since, Clock::TimePoint now) {
    // Only the scene's areas are moved. The row's areas are worked out from `rowFrame`, which is
    // already in page coordinates, so they are added as they come.
    areas = placed(std::move(areas), origin);
    for (const QRectF& pill : row.changedAreas(rowFrame, since, now))
        areas.push_back(pill);
    return areas;
}

QRegion OnboardingDemoStep::changedRegion(Clock::TimePoint since, Clock::TimePoint now) const {
    // Asking at both times catches a reveal that ended between two frames; asking only at `now`
    // would leave its last step undrawn.
    auto moving = [&](const OnboardingRevealModifier& reveal) {
        return reveal.isAnimating(since) || reveal.isAnimating(now);
    };
    // A reveal slides and blurs what it shows, so while one moves the whole page is redrawn and
    // the body isn't asked.
    if (moving(headerReveal_) ||
        std::any_of(reveals_.begin(), reveals_.end(), [&](const auto& r) { return moving(*r); }))
        return rect();
    return regionAround(changedBodyAreas(since, now));
}

void OnboardingDemoStep::paintRevealed(QPainter& painter, const OnboardingRevealModifier& reveal,
                                       const QRectF& bounds, Clock::TimePoint now,
                                       const std::function<void(QPainter&)>& draw) const {
    reveal.at(now).paint(painter, bounds, draw);
}

QRectF OnboardingDemoStep::headerFrame() const {
    const QRectF area = column();
    return QRectF(area.left(), area.top(), area.width(), header_.height(area.width()));
}

QString OnboardingDemoStep::headerKey(const QRectF& header) const {
    // The header's text is set once in the constructor, so appearance and width are enough to tell
    // its pictures apart.
    return QStringLiteral("header %1 %2").arg(int(environment().appearance)).arg(header.width());
}

// The pieces hold `this`, so they must run while the page lives. They measure the header when they
// run, but the title is started at once with the present width, so the page should have its size
// before this call.
std::vector<std::function<void()>> OnboardingDemoStep::workAhead() {
    // The title drawn at once on a helper thread; its lines but the title first here, then the
    // body, then the header's picture with the title by then drawn.
    header_.drawTitleAhead(headerFrame().width(), environment().appearance, devicePixelRatioF());
    std::vector<std::function<void()>> work{[this] {
        const QRectF header = headerFrame();
        drawAhead(header, [&](QPainter& p) {
            // drawAhead() puts the origin at the header's corner, while the header paints at page
            // coordinates; this takes the shift back.
            p.translate(-header.topLeft());
            header_.paint(p, header, environment().appearance, false);
        });
    }};
    for (std::function<void()>& piece : bodyWorkAhead())
        work.push_back(std::move(piece));
    work.push_back([this] {
        const QRectF header = headerFrame();
        const Appearance appearance = environment().appearance;
        // Area and key must match those in paint(), or the picture made here would not be the one
        // looked up there.
        headerLayer_.prepare(devicePixelRatioF(), header.adjusted(-4, -4, 4, 4), headerKey(header),
                             [&](QPainter& q) { header_.paint(q, header, appearance); });
    });
    // Then the page drawn off screen with each element revealed in turn.
    for (const auto& reveal : reveals_)
        work.push_back([this, reveal = reveal.get()] {
            // The rehearsal has to stay in scope until render() returns, as it is what makes this
            // reveal count as shown.
            const OnboardingRevealModifier::Rehearsal rehearsal(reveal);
            const double ratio = devicePixelRatioF();
            ScratchImage scratch((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)));
            QImage& picture = scratch.image();
            picture.setDevicePixelRatio(ratio);
            // render() is asked for no window background, so the picture has to start out clear.
            picture.fill(Qt::transparent);
            render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    return work;
}

void OnboardingDemoStep::paint(QPainter& painter, Clock::TimePoint now) {
    const QRectF header = headerFrame();
    const Appearance appearance = environment().appearance;
    // The header never changes: drawn once and kept (its large serif title is filled as outlines
    // each time it is drawn).
    paintRevealed(painter, headerReveal_, header, now, [&](QPainter& p) {
        // The scale comes from the page's painter and not from `p`, so the kept picture has the
        // page's resolution whatever painter the reveal passes in.
        headerLayer_.paint(
            p, header.adjusted(-4, -4, 4, 4), headerKey(header),
            [&](QPainter& q) { header_.paint(q, header, appearance); }, deviceScale(painter));
    });
    paintBody(painter, now);
}

double OnboardingDemoStep::deviceScale(const QPainter& painter) {
    return OnboardingLayerCache::deviceScale(painter);
}

bool OnboardingDemoStep::isAnimating(Clock::TimePoint now) const {
    if (headerReveal_.isAnimating(now) || isBodyAnimating(now))
        return true;
    for (const auto& reveal : reveals_)
        if (reveal->isAnimating(now))
            return true;
    return false;
}

void OnboardingDemoStep::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    // A second show without a hide between them must not restart the reveals or call appear()
    // twice.
    if (shown_)
        return;
    shown_ = true;
    const EnvironmentValues values = environment();
    const MotionPolicy motion{values.reduceMotion,
                              values.snapshot || EnvironmentValues::at(this, onboardingSnapshotMode)};
    // One time for all reveals, so that only their delays set them apart; reading the clock for
    // each would let them drift.
    const Clock::TimePoint now = values.clock->now();
    headerReveal_.appear(now, motion);
    for (const auto& reveal : reveals_)
        reveal->appear(now, motion);
    layoutControls();
    appear();
    update();
}

void OnboardingDemoStep::hideEvent(QHideEvent* event) {
    PaintedView::hideEvent(event);
    // Pairs each disappear() with an earlier appear(): a hide before the first show does nothing,
    // and the next show plays the page afresh.
    if (!shown_)
        return;
    shown_ = false;
    disappear();
}

void OnboardingDemoStep::resizeEvent(QResizeEvent* event) {
    PaintedView::resizeEvent(event);
    layoutControls();
}

} // namespace corvelle
