/*
 * Mirrors the store's queue onto one floating panel. start() builds the panel on first use, wires
 * the model's callbacks to layout() and the store, and subscribes to queue, screen and appearance
 * changes; stop() undoes the subscriptions but keeps the panel for another start(). A queue change
 * reaches apply(), which puts the first review in the model and shows the panel, or hides it when
 * nothing waits. show(), hide() and stop() share generation_, which tells a finished fade-out
 * whether it still counts.
 */
#include "CorvelleOverlay/AgentReviewPanel.h"

#include <QPointer>
#include <cmath>

namespace corvelle {

AgentReviewPanelController::AgentReviewPanelController(AgentReviewStore& store, QObject* parent)
    : AgentReviewPanelController(store, Platform::current(), parent) {}

// The store and the clock are held by reference, so both must outlive the controller; screens and
// appearance are shared. appearance may be null, screens may not.
AgentReviewPanelController::AgentReviewPanelController(AgentReviewStore& store, const Platform& platform,
                                                       QObject* parent)
    : QObject(parent), store_(store), clock_(*platform.monotonic), screens_(platform.screens),
      appearance_(platform.appearance) {}

AgentReviewPanelController::~AgentReviewPanelController() {
    stop();
}

void AgentReviewPanelController::start() {
    if (started_)
        return;
    started_ = true;
    if (!panel_) {
        panel_ = std::make_unique<OverlayPanel>(*screens_, clock_);
        view_ = new AgentReviewRootView(model_, clock_);
        panel_->setContent(view_);
        panel_->follow(view_);
        panel_->setAccessibleName(QStringLiteral("Corvelle message review"));
    }
    model_.reduceMotion = appearance_ && appearance_->reduceMotion();
    applyAppearance();
    // The model keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // controller is gone.
    const QPointer<AgentReviewPanelController> self(this);
    model_.onSizeChange = [self] {
        if (self)
            self->layout();
    };
    model_.choose = [self](AgentReviewChoice choice, const QUuid& id) {
        if (self)
            self->store_.choose(choice, id);
    };
    // Reviews already waiting are taken up here, since the signal tells only of later changes. The
    // callbacks are set by now, so a size change on the way reaches layout().
    apply(store_.queue());
    subscriptions_.append(
        connect(&store_, &AgentReviewStore::queueChanged, this, &AgentReviewPanelController::apply));
    subscriptions_.append(
        connect(screens_.get(), &ScreenGeometry::screensChanged, this, [this] { layout(); }));
    subscriptions_.append(connect(screens_.get(), &ScreenGeometry::compositingChanged, this,
                                  &AgentReviewPanelController::applyAppearance));
    if (appearance_) {
        subscriptions_.append(connect(appearance_.get(), &SystemAppearance::displayOptionsChanged, this,
                                      [this] { model_.reduceMotion = appearance_->reduceMotion(); }));
        subscriptions_.append(connect(appearance_.get(), &SystemAppearance::colorSchemeChanged, this,
                                      &AgentReviewPanelController::applyAppearance));
    }
}

void AgentReviewPanelController::stop() {
    if (!started_)
        return;
    started_ = false;
    for (const auto& connection : subscriptions_)
        disconnect(connection);
    subscriptions_.clear();
    // A fade-out still running finds another generation when it ends and leaves the panel alone.
    ++generation_;
    isShown_ = false;
    model_.setReview(std::nullopt);
    if (panel_) {
        panel_->orderOut();
        panel_->setAlpha(0);
        panel_->setIgnoresMouseEvents(true);
    }
}

void AgentReviewPanelController::applyAppearance() {
    if (view_)
        view_->setEnvironment(
            {appearance_ && appearance_->prefersDark() ? Appearance::dark : Appearance::light, false,
             screens_->isComposited()});
}

void AgentReviewPanelController::apply(const QList<AgentReview>& queue) {
    model_.setQueueCount(int(queue.size()));
    if (queue.isEmpty()) {
        hide();
        return;
    }
    model_.setReview(queue.first());
    show();
}

void AgentReviewPanelController::show() {
    if (!panel_)
        return;
    // Done even when the panel is already up, since the next review may need another frame.
    layout();
    if (isShown_)
        return;
    isShown_ = true;
    ++generation_;
    panel_->setIgnoresMouseEvents(false);
    panel_->orderFront();
    panel_->animateAlpha(1, Curve::easeOut(0.18).orUnderReduceMotion(Curve::easeOut(0.01)),
                         MotionPolicy{model_.reduceMotion, false});
}

void AgentReviewPanelController::hide() {
    if (!isShown_ || !panel_)
        return;
    isShown_ = false;
    // If this hide takes generation 5 and a show() follows during the fade, the counter reads 6
    // and the completion returns without closing the panel. The review stays in the model until
    // then, so the card keeps its content while fading.
    const qint64 generation = ++generation_;
    panel_->setIgnoresMouseEvents(true);
    const QPointer<AgentReviewPanelController> self(this);
    panel_->animateAlpha(0, Curve::easeIn(0.2), [self, generation] {
        if (!self || self->generation_ != generation)
            return;
        self->panel_->orderOut();
        self->model_.setReview(std::nullopt);
    });
}

void AgentReviewPanelController::layout() {
    if (!panel_)
        return;
    std::optional<ScreenArea> screen = screens_->mainScreen();
    if (!screen && !screens_->screens().isEmpty())
        screen = screens_->screens().first();
    if (!screen)
        return;
    // A card of 400 by 260 needs a panel of 452 by 310; in a visible frame of 1920 by 1040 at the
    // origin it lands at (1468, 730).
    const double width = model_.size.width() + 2 * AgentReviewRootView::marginSide;
    const double height =
        model_.size.height() + AgentReviewRootView::marginTop + AgentReviewRootView::marginBottom;
    const QRectF& visible = screen->visibleFrame;
    const QRectF frame(std::round(visible.x() + visible.width() - width),
                       std::round(visible.y() + visible.height() - height), width, height);
    if (frame != panel_->frame())
        panel_->setFrame(frame);
}

} // namespace corvelle
