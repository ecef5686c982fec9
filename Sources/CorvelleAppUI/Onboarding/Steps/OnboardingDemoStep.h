#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingStepHeader.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QSize>
#include <functional>
#include <map>
#include <vector>

namespace corvelle {

class OnboardingCaptionRow;
class OnboardingDemoControl;

// What the three demonstration pages share: the page frame (56 points at the sides, 14 at the
// top), the step header that floats in first, elements revealed one after another, and the life
// of the page: its timeline starts when it is shown and stops when it is hidden, and in
// onboarding's snapshot mode it shows its pinned frame at once and starts nothing.
class OnboardingDemoStep : public PaintedView {
    Q_OBJECT
public:
    static constexpr double sideMargin = 56;
    static constexpr double topPadding = 14;

    QSize sizeHint() const override { return {860, 502}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }
    QString accessibleText() const override { return header_.title; }
    // While the header and the reveals stand still, only what moves in the body.
    QRegion changedRegion(Clock::TimePoint since, Clock::TimePoint now) const override;
    // What drawing the page the first time makes, made ahead in pieces of a frame each, for a page
    // made before it shows: the header's picture (its large serif title is filled as outlines),
    // what the body makes ahead, then the page drawn off screen with each element revealed in
    // turn.
    std::vector<std::function<void()>> workAhead();

protected:
    OnboardingDemoStep(OnboardingStepHeader header, QWidget* parent);

    // The page content's column and where the part below the header starts.
    QRectF column() const;
    double belowHeader(double spacing) const;
    // The view environment the scenes are drawn for, and whether onboarding snapshots are drawn.
    EnvironmentValues sceneEnvironment() const;
    bool snapshotMode() const;

    // Draws `draw` inside `bounds` as `reveal` shows it at `now`.
    void paintRevealed(QPainter& painter, const OnboardingRevealModifier& reveal, const QRectF& bounds,
                       Clock::TimePoint now, const std::function<void(QPainter&)>& draw) const;
    // The resolution the page is drawn at, for pictures kept across frames.
    static double deviceScale(const QPainter& painter);
    // A reveal of this page: it starts with the others when the page is first shown.
    OnboardingRevealModifier& addReveal(double delay, double offset);

    // The page's Replay control, running `action`.
    OnboardingDemoControl* addReplay(std::function<void()> action);
    // The Replay link's opacity as the pointer hovers and presses it.
    static double replayOpacity(const OnboardingDemoControl& replay, Clock::TimePoint now);
    // Draws a scene revealed by `reveal` with its origin at `frame`'s top left corner.
    void paintScene(QPainter& painter, const OnboardingRevealModifier& reveal, const QRectF& frame,
                    Clock::TimePoint now, const std::function<void(QPainter&)>& draw) const;
    // Where the caption row sits under a scene.
    static QRectF captionRowBelow(const QRectF& scene);
    // Draws `draw` (a part of a scene whose origin is `frame`'s top left corner) off screen as the
    // page draws it: a piece of the scene's first drawing made ahead, its fonts, glyphs, shadows
    // and kept pictures made by then.
    void drawAhead(const QRectF& frame, const std::function<void(QPainter&)>& draw) const;
    // `scene`'s parts drawn ahead in turn at `frame` (asked as each is drawn), a piece of work each.
    template <typename Scene>
    std::vector<std::function<void()>> partsAhead(const Scene& scene, std::function<QRectF()> frame) const {
        std::vector<std::function<void()>> work;
        for (int part = 0; part < Scene::parts; ++part)
            work.emplace_back([this, &scene, frame, part] {
                const Clock::TimePoint now = environment().clock->now();
                const EnvironmentValues values = sceneEnvironment();
                drawAhead(frame(), [&](QPainter& p) { scene.paintPart(p, part, now, values); });
            });
        return work;
    }
    // Draws the caption row revealed by `reveal`, its Replay link as the pointer leaves it.
    void paintCaptions(QPainter& painter, const OnboardingRevealModifier& reveal,
                       const OnboardingCaptionRow& row, const QRectF& frame,
                       const OnboardingDemoControl& replay, Clock::TimePoint now) const;

    // Starts a timeline as this page's environment asks: still in onboarding snapshots, its
    // springs eased under reduce motion.
    void startTimeline(OnboardingDemoTimeline& timeline) const;
    // Has a scene follow a change of its timeline at the environment's time.
    template <typename Scene> void followScene(Scene& scene, const OnboardingAnimation& animation) const {
        ++sceneChanges_;
        const EnvironmentValues values = environment();
        scene.follow(animation, values.clock->now(), values.reduceMotion,
                     values.snapshot || EnvironmentValues::at(this, onboardingSnapshotMode));
    }

    // The page came on screen or went away: start or stop the timeline.
    virtual void appear() = 0;
    virtual void disappear() = 0;
    // Draws everything below the header.
    virtual void paintBody(QPainter& painter, Clock::TimePoint now) = 0;
    virtual bool isBodyAnimating(Clock::TimePoint now) const = 0;
    // Where the body may look different at `now` than at `since` (page coordinates).
    virtual std::vector<QRectF> changedBodyAreas(Clock::TimePoint since, Clock::TimePoint now) const = 0;
    // A scene's changed areas at its place on the page; with a caption row, its area too while its
    // highlight moves.
    static std::vector<QRectF> placed(std::vector<QRectF> areas, QPointF origin);
    static std::vector<QRectF> placed(std::vector<QRectF> areas, QPointF origin,
                                      const OnboardingCaptionRow& row, const QRectF& rowFrame,
                                      Clock::TimePoint since, Clock::TimePoint now);
    // Places the page's controls over what it draws.
    virtual void layoutControls() = 0;
    // The pictures the body's first drawing makes, made ahead in pieces of a frame each.
    virtual std::vector<std::function<void()>> bodyWorkAhead() { return {}; }

    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF headerFrame() const;
    QString headerKey(const QRectF& header) const;
    // What the caption row draws in, its shadows included.
    static QRectF captionArea(const QRectF& row);

    OnboardingStepHeader header_;
    OnboardingRevealModifier headerReveal_{0, 14};
    OnboardingLayerCache headerLayer_;
    // While a reveal brings in a scene that stands still, its sharp end is one kept picture moved
    // and faded, by reveal; let go once the reveal ends.
    void paintRevealedLayer(QPainter& painter, const OnboardingRevealModifier& reveal, const QRectF& bounds,
                            const QString& key, Clock::TimePoint now,
                            const std::function<void(QPainter&)>& draw) const;
    mutable std::map<const OnboardingRevealModifier*, OnboardingLayerCache> revealLayers_;
    mutable int sceneChanges_ = 0; // the scenes' follows, so a kept scene changes with them
    std::vector<std::unique_ptr<OnboardingRevealModifier>> reveals_;
    bool shown_ = false;
};

} // namespace corvelle
