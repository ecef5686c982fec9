/*
 * Shows example messages being rewritten, with a row of tabs and a replay button laid over a
 * painted scene. A click on a tab or on replay goes to the timeline only; the timeline's change
 * then comes back through follow(), which animates the scene, marks the selected tab and repaints.
 * The scene also decides where the controls sit, so layout gives it a size first and reads their
 * frames from it. A tab's position in the list doubles as its example's index.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"

#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>

namespace corvelle {

namespace {

OnboardingStepHeader header() {
    return {QStringLiteral("The difference"), QStringLiteral("Same message. This one gets an answer."),
            QStringLiteral(
                "Corvelle rebuilds your draft around the ask, guided by eight principles of clear writing."),
            Qt::AlignLeading};
}

constexpr double spacing = 18;

} // namespace

OnboardingBeforeAfterStep::OnboardingBeforeAfterStep(int snapshotExample,
                                                     std::optional<OnboardingEditProgress> snapshotProgress,
                                                     QWidget* parent)
    : OnboardingDemoStep(header(), parent), timeline_(snapshotExample, snapshotProgress),
      sceneReveal_(addReveal(0.12, 14)), replay_(addReplay([this] { timeline_.onReplay(); })) {
    for (const auto& example : OnboardingEditExample::all()) {
        auto* tab = new OnboardingDemoControl(QAccessible::PageTab, example.label, this);
        tab->setToolTip(QString());
        // The id is captured by value, so the action keeps its own copy after the loop ends.
        tab->setAction([this, id = example.id] { timeline_.selectExample(id); });
        // The focus ring lies 3.5 outside the tab on each side: an 80 by 24 tab gets an 87 by 31
        // capsule.
        tab->setFocusShape(
            [](const QRectF& r) { return Drawing::capsule(r.adjusted(-3.5, -3.5, 3.5, 3.5)); });
        tabs_.push_back(tab);
    }
    // The replay button is made in the initializer list, before the tabs, so Qt would focus it
    // first; this moves it behind the last tab. It needs at least one example, since back() on an
    // empty list is undefined.
    setTabOrder(tabs_.back(), replay_);
    connect(&timeline_, &OnboardingBeforeAfterTimeline::changed, this,
            [this](OnboardingAnimation animation) { follow(animation); });
    // No change has been reported yet, so the first selection is made here; follow() keeps it up
    // to date afterwards.
    for (auto* tab : tabs_)
        tab->setSelected(tab == tabs_[std::size_t(timeline_.exampleIndex())]);
}

OnboardingBeforeAfterStep::~OnboardingBeforeAfterStep() {
    timeline_.disappear();
}

// The scene takes all the height left below the header. When the page is shorter than that, the
// height stays at 0 instead of going negative.
QRectF OnboardingBeforeAfterStep::sceneFrame() const {
    return QRectF(column().left(), belowHeader(spacing), column().width(),
                  std::max(0.0, height() - belowHeader(spacing)));
}

void OnboardingBeforeAfterStep::layoutControls() {
    // Width and height go in before any frame is read back, so the controls are placed for the
    // present page size and not the previous one.
    scene_.setWidth(sceneFrame().width());
    scene_.setAvailableHeight(sceneFrame().height());
    const QPointF origin = sceneFrame().topLeft();
    // Control frames come in scene coordinates and are moved by the scene's corner into the
    // page's.
    for (std::size_t k = 0; k < tabs_.size(); ++k)
        tabs_[k]->setGeometry(scene_.tabFrame(int(k)).translated(origin).toAlignedRect());
    replay_->setGeometry(scene_.replayFrame().translated(origin).toAlignedRect());
}

void OnboardingBeforeAfterStep::follow(const OnboardingAnimation& animation) {
    followScene(scene_, animation);
    for (std::size_t k = 0; k < tabs_.size(); ++k)
        tabs_[k]->setSelected(int(k) == timeline_.exampleIndex());
    update();
}

void OnboardingBeforeAfterStep::appear() {
    startTimeline(timeline_);
}

void OnboardingBeforeAfterStep::disappear() {
    timeline_.disappear();
}

void OnboardingBeforeAfterStep::environmentChanged() {
    timeline_.setReduceMotion(environment().reduceMotion);
    update();
}

bool OnboardingBeforeAfterStep::isBodyAnimating(Clock::TimePoint now) const {
    return scene_.isAnimating(now);
}

std::vector<QRectF> OnboardingBeforeAfterStep::changedBodyAreas(Clock::TimePoint since,
                                                                Clock::TimePoint now) const {
    return placed(scene_.changedAreas(since, now), sceneFrame().topLeft());
}

std::vector<std::function<void()>> OnboardingBeforeAfterStep::bodyWorkAhead() {
    // The scene's first drawing, a part at a time.
    return partsAhead(scene_, [this] { return sceneFrame(); });
}

void OnboardingBeforeAfterStep::paintBody(QPainter& painter, Clock::TimePoint now) {
    // The scene is handed the replay button's opacity for this moment, so what it draws for the
    // button keeps step with the control.
    const double opacity = replayOpacity(*replay_, now);
    paintScene(painter, sceneReveal_, sceneFrame(), now,
               [&](QPainter& p) { scene_.paint(p, now, sceneEnvironment(), opacity); });
}

} // namespace corvelle
