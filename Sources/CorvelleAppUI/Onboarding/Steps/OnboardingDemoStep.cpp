#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

#include <QPainter>
#include <QResizeEvent>

namespace corvelle {

OnboardingDemoStep::OnboardingDemoStep(OnboardingStepHeader header, QWidget* parent)
    : PaintedView(parent), header_(std::move(header)) {}

QRectF OnboardingDemoStep::column() const {
    return QRectF(sideMargin, topPadding, std::max(0.0, width() - 2 * sideMargin),
                  std::max(0.0, height() - topPadding));
}

double OnboardingDemoStep::belowHeader(double spacing) const {
    return column().top() + header_.height(column().width()) + spacing;
}

ViewEnvironment OnboardingDemoStep::sceneEnvironment() const {
    const EnvironmentValues values = environment();
    return {values.appearance, values.snapshot || values.onboardingSnapshotMode};
}

bool OnboardingDemoStep::snapshotMode() const {
    return environment().onboardingSnapshotMode;
}

OnboardingRevealModifier& OnboardingDemoStep::addReveal(double delay, double offset) {
    reveals_.push_back(std::make_unique<OnboardingRevealModifier>(delay, offset));
    return *reveals_.back();
}

void OnboardingDemoStep::paintRevealed(QPainter& painter, const OnboardingRevealModifier& reveal,
                                       const QRectF& bounds, Clock::TimePoint now,
                                       const std::function<void(QPainter&)>& draw) const {
    reveal.at(now).paint(painter, bounds, draw);
}

void OnboardingDemoStep::paint(QPainter& painter, Clock::TimePoint now) {
    const QRectF area = column();
    const QRectF header(area.left(), area.top(), area.width(), header_.height(area.width()));
    const Appearance appearance = environment().appearance;
    paintRevealed(painter, headerReveal_, header, now,
                  [&](QPainter& p) { header_.paint(p, header, appearance); });
    paintBody(painter, now);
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
    if (shown_)
        return;
    shown_ = true;
    const EnvironmentValues values = environment();
    const bool still = values.snapshot || values.onboardingSnapshotMode;
    const Clock::TimePoint now = values.clock->now();
    headerReveal_.appear(now, values.reduceMotion, still);
    for (const auto& reveal : reveals_)
        reveal->appear(now, values.reduceMotion, still);
    layoutControls();
    appear();
    update();
}

void OnboardingDemoStep::hideEvent(QHideEvent* event) {
    PaintedView::hideEvent(event);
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
