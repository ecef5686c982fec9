/*
 * Runs a page whose story is driven by a timeline and painted by a scene built on it. Each changed
 * signal enters follow(), which passes the animation on for the scene, sets the active caption,
 * sees to the caret and requests a repaint, kept small while typing goes on. Geometry flows from
 * chatWindowFrame(): the caption row goes below it, and the scene's areas are offsets from its
 * corner. appear() starts the timeline and the caret's wake-ups; disappear() and the destructor
 * stop both.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"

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

// timeline_ has to stay declared before scene_, whose initialiser takes it. The connection is made
// in the body, once the scene and captions that follow() uses exist.
OnboardingLiveDemoStep::OnboardingLiveDemoStep(OnboardingDemoPhase snapshotPhase, QWidget* parent)
    : OnboardingDemoStep(header(), parent), timeline_(snapshotPhase), windowReveal_(addReveal(0.1, 20)),
      captionReveal_(addReveal(0.2, 14)), replay_(addReplay([this] { timeline_.onReplay(); })) {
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
    return captionRowBelow(chatWindowFrame());
}

void OnboardingLiveDemoStep::layoutControls() {
    // The scene's size must match the frame that paintBody() and updateCompose() use, or the
    // compose box would be repainted in the wrong place.
    scene_.setSize(chatWindowFrame().size());
    replay_->setGeometry(OnboardingCaptionRow::replayFrame(captionRowFrame()).toAlignedRect());
}

void OnboardingLiveDemoStep::follow(const OnboardingAnimation& animation) {
    const Clock::TimePoint now = environment().clock->now();
    const QRectF compose = scene_.composeArea(now);
    // followed_ still holds the previous phase here, so it must be read before the next line
    // overwrites it. The change that enters typing fails the test and repaints the whole page;
    // later changes from typing to typing pass. Being empty at first, followed_ matches no phase.
    const bool typing = timeline_.phase() == OnboardingDemoPhase::typing && followed_ == timeline_.phase();
    followed_ = timeline_.phase();
    followScene(scene_, animation);
    captions_.setActive(timeline_.captionIndex(), now, animatesChanges());
    scheduleCaret();
    // Typing on changes only the compose box, unless a line that wraps grows it at once and moves
    // the conversation. (Grown along a curve, its frames repaint the window.)
    if (typing && scene_.composeArea(now) == compose)
        updateCompose();
    else
        update();
}

void OnboardingLiveDemoStep::updateCompose() {
    update(scene_.composeArea(environment().clock->now())
               .translated(chatWindowFrame().topLeft())
               .toAlignedRect());
}

void OnboardingLiveDemoStep::appear() {
    // The caption is set before the timeline starts, with false where follow() passes
    // animatesChanges().
    captions_.setActive(timeline_.captionIndex(), environment().clock->now(), false);
    startTimeline(timeline_);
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
    const bool blinking = isVisible() && !values.snapshot &&
                          !EnvironmentValues::at(this, onboardingSnapshotMode) &&
                          (phase == OnboardingDemoPhase::idle || phase == OnboardingDemoPhase::typing);
    if (!blinking) {
        caret_.cancel();
        return;
    }
    // Timeline changes call this through follow(); a wake-up already pending is kept, so quick
    // typing neither stacks wake-ups nor postpones the caret's next turn.
    if (caret_.isPending())
        return;
    Clock& clock = *values.clock;
    const Clock::TimePoint now = clock.now();
    // One wake-up covers one turn: with the next change due at 10.5 and now at 10.2, it waits 0.3
    // s, repaints the box and schedules the following one. The chain ends when the phase leaves
    // idle and typing, as the test above then cancels it.
    caret_.schedule(clock, secondsBetween(now, OnboardingLiveDemoScene::nextCaretChange(now)), [this] {
        updateCompose();
        scheduleCaret();
    });
}

bool OnboardingLiveDemoStep::isBodyAnimating(Clock::TimePoint now) const {
    return scene_.isAnimating(now) || captions_.isAnimating(now);
}

std::vector<QRectF> OnboardingLiveDemoStep::changedBodyAreas(Clock::TimePoint since,
                                                             Clock::TimePoint now) const {
    return placed(scene_.changedAreas(since, now), chatWindowFrame().topLeft(), captions_, captionRowFrame(),
                  since, now);
}

std::vector<std::function<void()>> OnboardingLiveDemoStep::bodyWorkAhead() {
    // The scene's first drawing, a part at a time, the window's shadow and its chrome first.
    std::vector<std::function<void()>> work{[this] {
                                                drawAhead(chatWindowFrame(), [&](QPainter& p) {
                                                    scene_.paintShadow(p, sceneEnvironment().appearance);
                                                });
                                            },
                                            [this] {
                                                drawAhead(chatWindowFrame(), [&](QPainter& p) {
                                                    scene_.paintChrome(p, sceneEnvironment().appearance);
                                                });
                                            }};
    // The frame goes in as a function, so it can be read when a part runs rather than when the
    // list is made.
    for (std::function<void()>& part : partsAhead(scene_, [this] { return chatWindowFrame(); }))
        work.push_back(std::move(part));
    return work;
}

void OnboardingLiveDemoStep::paintBody(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues scene = sceneEnvironment();
    paintScene(painter, windowReveal_, chatWindowFrame(), now,
               [&](QPainter& p) { scene_.paint(p, now, scene); });
    paintCaptions(painter, captionReveal_, captions_, captionRowFrame(), *replay_, now);
}

} // namespace corvelle
