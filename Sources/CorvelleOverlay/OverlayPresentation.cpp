#include "CorvelleOverlay/OverlayPresentation.h"

#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace corvelle {

// Draws the card through the layer's transform and opacity: the card drawn once into a picture
// at the device's pixel ratio, blended under the pose frame after frame. The picture is kept
// while the card shows the same; a card that changes draws it again.
class CardLayerEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setPose(const QTransform& transform, double opacity) {
        transform_ = transform;
        opacity_ = opacity;
        // Repaints the card's place without marking the card itself changed.
        update();
    }
    void setLayer(QImage layer) { layer_ = std::move(layer); }
    void clearLayer() { layer_ = QImage(); }
    bool hasLayer(double scale) const { return !layer_.isNull() && layer_.devicePixelRatio() == scale; }
    // The pixel ratio the card was last drawn at; 0 before the first draw.
    double lastScale() const { return lastScale_; }
    // Draws the card at a pixel ratio into a picture of the card's size; none: the card is drawn
    // through the effect's source on every frame.
    std::function<QImage(double)> render;

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0)
            return;
        const double scale = CappedScroll::layerScale(*painter);
        lastScale_ = scale;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * std::min(opacity_, 1.0));
        painter->setTransform(transform_, true);
        if (!hasLayer(scale) && render) {
            clearLayer();
            layer_ = render(scale);
        }
        if (hasLayer(scale)) {
            drawImageInBands(*painter, QPointF(0, 0), layer_);
        } else {
            QPoint offset;
            const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
            painter->drawPixmap(offset, pixmap);
        }
        painter->restore();
    }

private:
    QTransform transform_;
    double opacity_ = 1;
    double lastScale_ = 0;
    QImage layer_;
};

namespace {
QTransform interpolate(const QTransform& a, const QTransform& b, double p) {
    auto mix = [p](double x, double y) { return x + (y - x) * p; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()),
                      mix(a.m21(), b.m21()), mix(a.m22(), b.m22()), mix(a.m23(), b.m23()),
                      mix(a.m31(), b.m31()), mix(a.m32(), b.m32()), mix(a.m33(), b.m33()));
}
} // namespace

CardContainer::CardContainer(QWidget* card, Clock& clock)
    : card_(card), view_(qobject_cast<AnimatedRootView*>(card)), clock_(clock) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(10, 10);
    card_->setParent(this);
    card_->setGeometry(rect());
    effect_ = new CardLayerEffect(this);
    card_->setGraphicsEffect(effect_);
    effect_->setEnabled(false);
    // A card waiting for its pictures goes on to its window's memory once they are made, and
    // starts in the turn after that, frames or not.
    if (view_)
        connect(
            view_, &AnimatedRootView::prepared, this, [this] { prepareWindowTurn(); }, Qt::QueuedConnection);
    updatePreparesInParts();
    if (view_)
        effect_->render = [this](double scale) {
            layerAt_ = clock_.now();
            layerSize_ = view_->size();
            return picture_.picture(++pictures_, scale, QRectF(QPointF(), QSizeF(layerSize_)),
                                    [this](QPainter& painter) { view_->paintAt(painter, layerAt_); });
        };
}

CardContainer::~CardContainer() {
    completion_.cancel();
}

void CardContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card_->setGeometry(rect());
}

void CardContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updatePreparesInParts();
}

void CardContainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updatePreparesInParts();
}

void CardContainer::updatePreparesInParts() {
    // A closed card's turns are the badge's frames: what a change of it needs is made a part a
    // turn, and a card opened before all of it is made waits clear for the rest.
    if (view_)
        view_->setPreparesInParts(waited_.has_value() || !isVisible());
}

CardContainer::Pose CardContainer::presentationPose(Clock::TimePoint now) const {
    if (waited_)
        return from_;
    if (!animating_)
        return model_;
    const double t = secondsBetween(start_, now);
    return {interpolate(from_.transform, model_.transform, transformCurve_.progress(t)),
            from_.opacity + (model_.opacity - from_.opacity) * opacityCurve_.progress(t)};
}

bool CardContainer::hasAnimations(Clock::TimePoint now) const {
    return waited_ || (animating_ && secondsBetween(start_, now) <
                                         std::max(transformCurve_.duration, opacityCurve_.duration));
}

void CardContainer::removeAllAnimations() {
    animating_ = false;
    waited_.reset();
    updatePreparesInParts();
    completion_.cancel();
    applyPose();
}

void CardContainer::animate(std::optional<Pose> from, const Pose& to, const Curve& transformCurve,
                            const Curve& opacityCurve, std::function<void()> completion) {
    from_ = from ? *from : presentationPose(clock_.now());
    model_ = to;
    transformCurve_ = transformCurve;
    opacityCurve_ = opacityCurve;
    completion_.cancel();
    pendingCompletion_ = std::move(completion);
    waited_.reset();
    // A card appearing from nothing while its pictures or its window's memory are made a part a
    // turn: nothing is drawn meanwhile, and the animation starts once they are there.
    const bool picturesMade = !view_ || !view_->isPreparing();
    const bool windowMade = !isMakingWindow || !isMakingWindow();
    if (from && from->opacity <= 0 && view_ && !(picturesMade && windowMade)) {
        waited_ = 0;
        windowReady_ = !prepareWindow;
        animating_ = false;
        updatePreparesInParts();
        applyPose();
        FrameDriver::of(this).follow(this, this, [this] {
            // Still waiting, the clear card is left as it is; the wait ends with what it waited
            // for made (prepareWindowTurn), or after maximumWait frames whatever keeps changing it.
            if (waited_ && ++*waited_ > maximumWait)
                start();
            return hasAnimations(clock_.now());
        });
        // With its pictures made, the rest of the window's memory follows from the next turn on.
        if (picturesMade)
            QMetaObject::invokeMethod(
                this, [this] { prepareWindowTurn(); }, Qt::QueuedConnection);
        return;
    }
    start();
}

void CardContainer::setWaitingStart(const Pose& from) {
    if (waited_)
        from_ = from;
}

void CardContainer::prepareWindowTurn() {
    if (!waited_)
        return;
    if (windowReady_) {
        start();
        return;
    }
    windowReady_ = prepareWindow();
    QMetaObject::invokeMethod(
        this, [this] { prepareWindowTurn(); }, Qt::QueuedConnection);
}

void CardContainer::start() {
    waited_.reset();
    updatePreparesInParts();
    if (view_)
        view_->applyPendingChange();
    start_ = clock_.now();
    animating_ = true;
    const double duration = std::max(transformCurve_.duration, opacityCurve_.duration);
    completion_ = clock_.after(seconds(duration), [this, completion = std::move(pendingCompletion_)] {
        animating_ = false;
        FrameDriver::of(this).unfollow(this);
        applyPose();
        if (completion)
            completion();
    });
    // The first frame of the animation has its picture, though it is still clear.
    prepareLayer();
    applyPose();
    FrameDriver::of(this).follow(this, this, [this] {
        applyPose();
        return hasAnimations(clock_.now());
    });
}

void CardContainer::prepareLayer() {
    if (!view_)
        return;
    const Clock::TimePoint now = clock_.now();
    const double scale = effect_->lastScale() > 0 ? effect_->lastScale() : devicePixelRatioF();
    if (effect_->hasLayer(scale) && view_->size() == layerSize_) {
        const QRegion changed = view_->changedRegion(layerAt_, now) & view_->rect();
        if (changed.isEmpty())
            return;
        // A part that changes (text fading in, a shimmer) is drawn anew over the picture, not the
        // whole card.
        if (changed != QRegion(view_->rect())) {
            effect_->clearLayer();
            layerAt_ = now;
            ++pictures_;
            // What the card starts with is copied in rather than blended onto cleared pixels.
            const std::optional<AnimatedRootView::Underlay> under = view_->underlay(now, scale);
            const QImage* over = under ? picture_.repaintOver(pictures_, changed, *under->image, under->at,
                                                              [this](QPainter& painter) {
                                                                  view_->paintOverUnderlay(painter, layerAt_);
                                                              })
                                       : nullptr;
            effect_->setLayer(over ? *over : picture_.repaint(pictures_, changed, [this](QPainter& painter) {
                view_->paintAt(painter, layerAt_);
            }));
            return;
        }
    }
    effect_->clearLayer();
    effect_->setLayer(effect_->render(scale));
}

void CardContainer::reservePicture(QSize size) {
    picture_.reserve((QSizeF(size) * devicePixelRatioF()).toSize());
}

void CardContainer::applyPose() {
    const Pose pose = presentationPose(clock_.now());
    const bool plain = pose.transform.isIdentity() && pose.opacity >= 1;
    if (plain) {
        // At rest the card draws itself; the picture goes.
        if (effect_->isEnabled()) {
            effect_->setEnabled(false);
            effect_->clearLayer();
            card_->update();
        }
        return;
    }
    // A card waiting for its pictures is clear: nothing of it is drawn yet.
    if (!waited_)
        prepareLayer();
    effect_->setEnabled(true);
    effect_->setPose(pose.transform, pose.opacity);
}

namespace CardLayerAnimation {

void run(CardContainer& container, std::optional<CardContainer::Pose> from, const QTransform& to,
         double opacity, bool presenting, double duration, bool reduceMotion,
         std::function<void()> completion) {
    const MotionPolicy motion{reduceMotion, false};
    Curve transform, fade;
    if (presenting) {
        transform = motion.resolve(Curve::bouncy(0.42, 0.16).orUnderReduceMotion(Curve::easeOut(0.2)));
        fade = Curve::easeOut(0.18);
    } else {
        transform = fade = Curve::easeIn(duration);
    }
    container.animate(from, {to, opacity}, transform, fade, std::move(completion));
}

void jump(CardContainer& container, const QTransform& to, double opacity) {
    const CardContainer::Pose pose{to, opacity};
    container.animate(pose, pose, Curve::linear(0), Curve::linear(0), {});
}

} // namespace CardLayerAnimation
} // namespace corvelle
