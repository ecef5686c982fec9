/*
 * Plays a looping demo by tying a timeline, a scene and a caption row together. Each change the
 * timeline reports brings an animation to follow(), which passes it to the scene, moves the
 * caption to the timeline's index and asks for a repaint. Painting and the questions about
 * movement then read the scene and captions at the moment they are given. The timeline starts when
 * the page appears and is told to disappear both when the page does and when it is destroyed.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleUIKit/FrameDriver.h"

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
      captionReveal_(addReveal(0.2, 14)), replay_(addReplay([this] { timeline_.onReplay(); })) {
    connect(&timeline_, &OnboardingAgentsTimeline::changed, this,
            [this](OnboardingAnimation animation) { follow(animation); });
}

// Members outlive the destructor body, so a change the timeline reports while ending still finds
// the scene and captions alive.
OnboardingAgentsStep::~OnboardingAgentsStep() {
    timeline_.disappear();
}

QRectF OnboardingAgentsStep::stageFrame() const {
    // The height is the scene's own constant, so the stage doesn't shrink on a short page; only
    // its width follows the column.
    return QRectF(column().left(), belowHeader(spacing), column().width(), OnboardingAgentsScene::height);
}

QRectF OnboardingAgentsStep::captionRowFrame() const {
    return captionRowBelow(stageFrame());
}

void OnboardingAgentsStep::layoutControls() {
    // The scene draws from its own origin and needs only a size, while the button is a child
    // widget placed in page coordinates. toAlignedRect rounds outwards: 10.4 to 30.4 becomes 10 to
    // 31.
    scene_.setSize(stageFrame().size());
    replay_->setGeometry(OnboardingCaptionRow::replayFrame(captionRowFrame()).toAlignedRect());
}

std::vector<std::function<void()>> OnboardingAgentsStep::bodyWorkAhead() {
    return scene_.workAhead(devicePixelRatioF(), environment().appearance);
}

void OnboardingAgentsStep::follow(const OnboardingAnimation& animation) {
    followScene(scene_, animation);
    const EnvironmentValues values = environment();
    captions_.setActive(timeline_.captionIndex(), values.clock->now(), animatesChanges());
    update();
    // What the moments of the phase entered blend, made in the window's quiet frames before
    // they come; what an earlier phase left unmade is no longer wanted.
    FrameDriver& driver = FrameDriver::of(this);
    // Dropping comes before the early return, so a hidden page also gives up work queued for an
    // earlier phase.
    driver.dropPreparations(this);
    if (!isVisible() || sceneEnvironment().snapshot)
        return;
    for (std::function<void()>& work : scene_.workAhead(devicePixelRatioF(), values.appearance))
        driver.prepare(this, std::move(work));
}

void OnboardingAgentsStep::appear() {
    // The caption is set without animation and before the timeline starts, so later caption
    // changes move on from a settled row.
    captions_.setActive(timeline_.captionIndex(), environment().clock->now(), false);
    startTimeline(timeline_);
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

std::vector<QRectF> OnboardingAgentsStep::changedBodyAreas(Clock::TimePoint since,
                                                           Clock::TimePoint now) const {
    // The scene reports areas from its own origin, so they are shifted by the stage's corner to
    // become page areas.
    return placed(scene_.changedAreas(since, now), stageFrame().topLeft(), captions_, captionRowFrame(),
                  since, now);
}

void OnboardingAgentsStep::paintBody(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues scene = sceneEnvironment();
    paintScene(painter, stageReveal_, stageFrame(), now, [&](QPainter& p) { scene_.paint(p, now, scene); });
    paintCaptions(painter, captionReveal_, captions_, captionRowFrame(), *replay_, now);
}

} // namespace corvelle
