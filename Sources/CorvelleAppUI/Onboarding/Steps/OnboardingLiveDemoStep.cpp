#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"

#include <QPainter>

namespace corvelle {

namespace {

OnboardingStepHeader header() {
    return {QStringLiteral("Where you write"), QStringLiteral("It happens right where you type"),
            QStringLiteral(
                "Keep writing in your usual apps. When you pause, Corvelle offers the version that gets "
                "answered. One click replaces your draft."),
            Qt::AlignLeading};
}

constexpr double spacing = 16;

} // namespace

OnboardingLiveDemoStep::OnboardingLiveDemoStep(OnboardingDemoPhase snapshotPhase, QWidget* parent)
    : OnboardingDemoStep(header(), parent), timeline_(snapshotPhase), windowReveal_(addReveal(0.1, 20)),
      captionReveal_(addReveal(0.2, 14)),
      replay_(new OnboardingDemoControl(QAccessible::Button, QStringLiteral("Replay"), this)) {
    replay_->setAction([this] { timeline_.onReplay(); });
    replay_->setFocusShape(
        [](const QRectF& r) { return OverlayStyle::roundedRect(r.adjusted(-4, -4, 4, 4), 6); });
    connect(&timeline_, &OnboardingLiveDemoTimeline::changed, this,
            [this](OnboardingAnimation animation) { follow(animation); });
}

OnboardingLiveDemoStep::~OnboardingLiveDemoStep() {
    caret_.cancel();
    timeline_.disappear();
}

QRectF OnboardingLiveDemoStep::chatWindowFrame() const {
    return QRectF(column().left(), belowHeader(spacing), column().width(), OnboardingLiveDemoScene::height);
}

QRectF OnboardingLiveDemoStep::captionRowFrame() const {
    return QRectF(column().left(), chatWindowFrame().bottom() + spacing, column().width(),
                  OnboardingCaptionRow::height);
}

void OnboardingLiveDemoStep::layoutControls() {
    scene_.setSize(chatWindowFrame().size());
    replay_->setGeometry(OnboardingCaptionRow::replayFrame(captionRowFrame()).toAlignedRect());
}

void OnboardingLiveDemoStep::follow(const OnboardingAnimation& animation) {
    const EnvironmentValues values = environment();
    scene_.follow(animation, values.clock->now(), values.reduceMotion,
                  values.snapshot || values.onboardingSnapshotMode);
    captions_.setActive(timeline_.captionIndex(), values.clock->now(), animatesChanges());
    scheduleCaret();
    update();
}

void OnboardingLiveDemoStep::appear() {
    const EnvironmentValues values = environment();
    timeline_.setSnapshotMode(values.onboardingSnapshotMode);
    timeline_.setReduceMotion(values.reduceMotion);
    captions_.setActive(timeline_.captionIndex(), values.clock->now(), false);
    timeline_.appear();
    scheduleCaret();
}

void OnboardingLiveDemoStep::disappear() {
    timeline_.disappear();
    caret_.cancel();
}

void OnboardingLiveDemoStep::environmentChanged() {
    timeline_.setReduceMotion(environment().reduceMotion);
    update();
}

void OnboardingLiveDemoStep::scheduleCaret() {
    const EnvironmentValues values = environment();
    const auto phase = timeline_.phase();
    const bool blinking = isVisible() && !values.snapshot && !values.onboardingSnapshotMode &&
                          (phase == OnboardingDemoPhase::idle || phase == OnboardingDemoPhase::typing);
    if (!blinking) {
        caret_.cancel();
        return;
    }
    if (caret_.isPending())
        return;
    Clock& clock = *values.clock;
    const Clock::TimePoint now = clock.now();
    caret_.schedule(clock, secondsBetween(now, OnboardingLiveDemoScene::nextCaretChange(now)), [this] {
        update();
        scheduleCaret();
    });
}

bool OnboardingLiveDemoStep::isBodyAnimating(Clock::TimePoint now) const {
    return scene_.isAnimating(now) || captions_.isAnimating(now);
}

void OnboardingLiveDemoStep::paintBody(QPainter& painter, Clock::TimePoint now) {
    const ViewEnvironment scene = sceneEnvironment();
    const QRectF window = chatWindowFrame();
    paintRevealed(painter, windowReveal_, window.adjusted(-30, -20, 30, 40), now, [&](QPainter& p) {
        p.save();
        p.translate(window.topLeft());
        scene_.paint(p, now, scene);
        p.restore();
    });
    const QRectF row = captionRowFrame();
    const double replayOpacity =
        BrandLinkButtonStyle::opacity(true, replay_->hoverAmount(now), replay_->pressAmount(now));
    paintRevealed(painter, captionReveal_, row.adjusted(-10, -10, 10, 14), now,
                  [&](QPainter& p) { captions_.paint(p, row, now, scene.appearance, replayOpacity); });
}

} // namespace corvelle
