#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"

#include <QPainter>

namespace corvelle {

namespace {

OnboardingStepHeader header() {
    return {QStringLiteral("What your AI sends"),
            QStringLiteral("Your AI writes it. Corvelle makes it short and clear."),
            QStringLiteral(
                "When Claude Code, Cursor, Claude Desktop or VS Code sends a Slack message or email for "
                "you, Corvelle polishes it first, so it\u2019s quick to read and easy to follow."),
            Qt::AlignLeading};
}

constexpr double spacing = 16;

} // namespace

OnboardingAgentsStep::OnboardingAgentsStep(OnboardingAgentPhase snapshotPhase, QWidget* parent)
    : OnboardingDemoStep(header(), parent), timeline_(snapshotPhase), stageReveal_(addReveal(0.1, 20)),
      captionReveal_(addReveal(0.2, 14)),
      replay_(new OnboardingDemoControl(QAccessible::Button, QStringLiteral("Replay"), this)) {
    replay_->setAction([this] { timeline_.onReplay(); });
    replay_->setFocusShape(
        [](const QRectF& r) { return OverlayStyle::roundedRect(r.adjusted(-4, -4, 4, 4), 6); });
    connect(&timeline_, &OnboardingAgentsTimeline::changed, this,
            [this](OnboardingAnimation animation) { follow(animation); });
}

OnboardingAgentsStep::~OnboardingAgentsStep() {
    timeline_.disappear();
}

QRectF OnboardingAgentsStep::stageFrame() const {
    return QRectF(column().left(), belowHeader(spacing), column().width(), OnboardingAgentsScene::height);
}

QRectF OnboardingAgentsStep::captionRowFrame() const {
    return QRectF(column().left(), stageFrame().bottom() + spacing, column().width(),
                  OnboardingCaptionRow::height);
}

void OnboardingAgentsStep::layoutControls() {
    scene_.setSize(stageFrame().size());
    replay_->setGeometry(OnboardingCaptionRow::replayFrame(captionRowFrame()).toAlignedRect());
}

void OnboardingAgentsStep::follow(const OnboardingAnimation& animation) {
    const EnvironmentValues values = environment();
    scene_.follow(animation, values.clock->now(), values.reduceMotion,
                  values.snapshot || values.onboardingSnapshotMode);
    captions_.setActive(timeline_.captionIndex(), values.clock->now(), animatesChanges());
    update();
}

void OnboardingAgentsStep::appear() {
    const EnvironmentValues values = environment();
    timeline_.setSnapshotMode(values.onboardingSnapshotMode);
    timeline_.setReduceMotion(values.reduceMotion);
    captions_.setActive(timeline_.captionIndex(), values.clock->now(), false);
    timeline_.appear();
}

void OnboardingAgentsStep::disappear() {
    timeline_.disappear();
}

void OnboardingAgentsStep::environmentChanged() {
    timeline_.setReduceMotion(environment().reduceMotion);
    update();
}

bool OnboardingAgentsStep::isBodyAnimating(Clock::TimePoint now) const {
    return scene_.isAnimating(now) || captions_.isAnimating(now);
}

void OnboardingAgentsStep::paintBody(QPainter& painter, Clock::TimePoint now) {
    const ViewEnvironment scene = sceneEnvironment();
    const QRectF stage = stageFrame();
    paintRevealed(painter, stageReveal_, stage.adjusted(-30, -20, 30, 40), now, [&](QPainter& p) {
        p.save();
        p.translate(stage.topLeft());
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
