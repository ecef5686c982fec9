/*
 * Shows a flow's steps as a row of capsules and lets the user jump between them. The row paints
 * the capsules itself, while one child control per step lies over each to take presses, focus and
 * accessibility queries. A press only asks the flow to jump; the row changes when the flow's
 * signal reaches follow, which retargets the animated values, stores the step and then moves the
 * controls. Controls sit on the resting frames, whereas painting reads the animated ones, so the
 * two differ while a change is in motion.
 */
#include "CorvelleAppUI/Onboarding/OnboardingProgressDots.h"

#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

constexpr double currentWidth = 24;
constexpr double hitGrowth = 4;

// A group's first dot after the first group stands 9 further on.
double leadingPadding(OnboardingStep step) {
    // The first step has no previous one, so it gets no padding and the row starts at 0.
    const auto previous = OnboardingSteps::previous(step);
    return previous && OnboardingSteps::group(*previous) != OnboardingSteps::group(step) ? 9 : 0;
}

} // namespace

OnboardingProgressDot::OnboardingProgressDot(OnboardingProgressDots& row, OnboardingStep step)
    : PaintedControl(&row), row_(&row), step_(step) {
    setAction([this] { row_->flow().jump(step_); });
}

QString OnboardingProgressDot::accessibleText() const {
    // Raw values count from 0 and also index the row's arrays, so raw value 0 reads "Step 1 of 8".
    return QStringLiteral("Step %1 of %2")
        .arg(OnboardingSteps::rawValue(step_) + 1)
        .arg(OnboardingSteps::allCases.size());
}

QAccessible::State OnboardingProgressDot::accessibleState() const {
    QAccessible::State state;
    state.selectable = true;
    // Compared with the row's stored step, not the flow's, so the answer matches what the row
    // shows.
    state.selected = row_->step() == step_;
    return state;
}

void OnboardingProgressDot::paint(QPainter&, Clock::TimePoint) {}

std::optional<FocusRing> OnboardingProgressDot::focusRing() const {
    // Undoes the growth placeDots added to get back to the capsule, then stands the ring 3.5
    // outside it. A 7 by 7 dot has a 15 by 15 control and a 14 by 14 ring, which leaves 0.5 inside
    // the control's edge.
    const QRectF dot = QRectF(rect()).adjusted(hitGrowth, hitGrowth, -hitGrowth, -hitGrowth);
    return FocusRing::accent(Drawing::capsule(dot.adjusted(-3.5, -3.5, 3.5, 3.5)), environment().appearance);
}

OnboardingProgressDots::OnboardingProgressDots(OnboardingFlow& flow, QWidget* parent)
    : PaintedView(parent), flow_(&flow) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must be set before placeDots and offerDots below, since both read it.
    step_ = flow.step();
    for (const OnboardingStep step : OnboardingSteps::allCases) {
        const auto i = std::size_t(OnboardingSteps::rawValue(step));
        dots_[i] = new OnboardingProgressDot(*this, step);
        // Set rather than animated, so the row first appears at rest on the flow's step.
        current_[i].set(step == flow.step() ? 1 : 0);
        before_[i].set(step < flow.step() ? 1 : 0);
    }
    connect(&flow, &OnboardingFlow::stepChanged, this, &OnboardingProgressDots::follow);
    // The flow announces a step before it holds it: the signal's value is the one.
    connect(&flow, &OnboardingFlow::furthestStepChanged, this, &OnboardingProgressDots::offerDots);
    placeDots();
    offerDots(flow.furthestStep());
}

void OnboardingProgressDots::offerDots(OnboardingStep furthest) {
    for (const OnboardingStep step : OnboardingSteps::allCases) {
        // With the third step current and the fifth the furthest, the first, second, fourth and
        // fifth dots are Tab stops.
        const bool moves = step <= furthest && step != step_;
        dots_[std::size_t(OnboardingSteps::rawValue(step))]->setFocusPolicy(moves ? Qt::TabFocus
                                                                                  : Qt::NoFocus);
    }
}

// With the first step current its dot spans 0 to 24; the second starts at 31, or at 40 if it opens
// a new group.
std::array<QRectF, 8> OnboardingProgressDots::frames(OnboardingStep current) {
    std::array<QRectF, 8> result;
    double x = 0;
    for (const OnboardingStep step : OnboardingSteps::allCases) {
        const auto i = std::size_t(OnboardingSteps::rawValue(step));
        if (i > 0)
            x += spacing;
        x += leadingPadding(step);
        const double width = step == current ? currentWidth : height;
        result[i] = QRectF(x, 0, width, height);
        x += width;
    }
    return result;
}

QSize OnboardingProgressDots::sizeHint() const {
    // Any step would do here: exactly one dot is wide whichever is current, so the row's total
    // width stays the same.
    const QRectF last = frames(OnboardingStep::welcome).back();
    return {int(std::ceil(last.right() + 2 * hitGrowth)), int(height + 2 * hitGrowth)};
}

QPointF OnboardingProgressDots::origin() const {
    // Leaves room on the left for the first dot's hit area and centres the row vertically: 4 down
    // at the hinted height of 15.
    return {hitGrowth, (QWidget::height() - height) / 2};
}

// The same walk as frames, but with each width taken from its animated value, so the dots after a
// growing one are pushed along. Halfway, a dot is 7 + 17 * 0.5 = 15.5 wide.
QRectF OnboardingProgressDots::frameAt(OnboardingStep step, Clock::TimePoint now) const {
    double x = 0;
    for (const OnboardingStep s : OnboardingSteps::allCases) {
        const auto i = std::size_t(OnboardingSteps::rawValue(s));
        if (i > 0)
            x += spacing;
        x += leadingPadding(s);
        const double width = height + (currentWidth - height) * current_[i].value(now);
        // A spring can swing past its target, so the drawn width is kept from going negative.
        if (s == step)
            return QRectF(origin() + QPointF(x, 0), QSizeF(std::max(width, 0.0), height));
        x += width;
    }
    return {};
}

QColor OnboardingProgressDots::colorAt(OnboardingStep step, Clock::TimePoint now) const {
    const auto i = std::size_t(OnboardingSteps::rawValue(step));
    const Appearance appearance = environment().appearance;
    // Clamped so a spring's overshoot cannot take the opacity outside 0.14 to 0.35; halfway it is
    // 0.245.
    const double opacity = 0.14 + (0.35 - 0.14) * std::clamp(before_[i].value(now), 0.0, 1.0);
    const QColor ink = Drawing::withAlpha(Theme::ink().resolved(appearance), opacity);
    const QColor accent = Theme::accent().resolved(appearance);
    return Theme::mix(ink, accent, current_[i].value(now));
}

void OnboardingProgressDots::follow(OnboardingStep step) {
    // One instant for all the values, so the shrinking and the growing dot start together.
    const Clock::TimePoint at = now();
    const bool animated = animatesChanges();
    const Curve curve = Curve::springy(Theme::spring);
    const MotionPolicy policy{false, !animated};
    for (const OnboardingStep s : OnboardingSteps::allCases) {
        const auto i = std::size_t(OnboardingSteps::rawValue(s));
        current_[i].animate(s == step ? 1 : 0, curve, policy, at);
        before_[i].animate(s < step ? 1 : 0, curve, policy, at);
    }
    // Stored before the calls below: placement, Tab stops and the accessible state are all worked
    // out from it.
    step_ = step;
    placeDots();
    // The flow's furthest step may still lag behind the step just announced, so the larger of the
    // two counts as reached.
    offerDots(std::max(step, flow_->furthestStep()));
    update();
    for (OnboardingProgressDot* dot : dots_) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(dot, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void OnboardingProgressDots::placeDots() {
    // Pointer and focus follow where the dots come to rest.
    const std::array<QRectF, 8> rest = frames(step_);
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        const QRectF hit =
            rest[i].translated(origin()).adjusted(-hitGrowth, -hitGrowth, hitGrowth, hitGrowth);
        // Rounded outwards to whole pixels, so a fractional frame never loses part of its hit
        // area.
        dots_[i]->setGeometry(hit.toAlignedRect());
    }
}

void OnboardingProgressDots::resizeEvent(QResizeEvent* event) {
    PaintedView::resizeEvent(event);
    // The row is centred in the widget's height, so a new height moves the controls too.
    placeDots();
}

void OnboardingProgressDots::paint(QPainter& painter, Clock::TimePoint now) {
    for (const OnboardingStep step : OnboardingSteps::allCases)
        painter.fillPath(Drawing::capsule(frameAt(step, now)), colorAt(step, now));
}

bool OnboardingProgressDots::isAnimating(Clock::TimePoint now) const {
    for (std::size_t i = 0; i < dots_.size(); ++i)
        if (current_[i].isAnimating(now) || before_[i].isAnimating(now))
            return true;
    return false;
}

} // namespace corvelle
