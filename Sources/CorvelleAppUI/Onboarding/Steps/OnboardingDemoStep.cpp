#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"

#include <QPaintDevice>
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
    // The header never changes: drawn once and kept (its large serif title is filled as outlines
    // each time it is drawn).
    paintRevealed(painter, headerReveal_, header, now, [&](QPainter& p) {
        headerLayer_.paint(
            p, header.adjusted(-4, -4, 4, 4),
            QStringLiteral("header %1 %2").arg(int(appearance)).arg(header.width()),
            [&](QPainter& q) { header_.paint(q, header, appearance); }, deviceScale(painter));
    });
    paintBody(painter, now);
}

double OnboardingDemoStep::deviceScale(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1;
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
