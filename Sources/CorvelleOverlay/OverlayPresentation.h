#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvelleUIKit/LayerCache.h"
#include "CorvelleUIKit/Motion.h"

#include <QImage>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class CardLayerEffect;

// The card panel's content: a plain view whose "layer" carries the card's present and dismiss
// animation, a transform of everything inside it and an opacity. The model pose is where the
// layer ends up; the presentation pose is what is on screen now.
class CardContainer : public QWidget {
    Q_OBJECT
public:
    struct Pose {
        QTransform transform;
        double opacity = 1;
    };

    CardContainer(QWidget* card, Clock& clock);
    ~CardContainer() override;

    QWidget* card() const { return card_; }
    const Pose& modelPose() const { return model_; }
    Pose presentationPose(Clock::TimePoint now) const;
    bool hasAnimations(Clock::TimePoint now) const;
    void removeAllAnimations();

    // Moves the layer from `from` (or what is on screen) to the end pose: the transform along
    // `transformCurve`, the opacity along `opacityCurve`. The model pose is the end pose at once;
    // a new animation replaces the running one. `completion` runs once both are done. A card that
    // appears from nothing (`from` clear) while its pictures or its window's memory are still being
    // made stays clear until they are, at most a few frames, and its animation starts then: the user
    // sees all of it.
    void animate(std::optional<Pose> from, const Pose& to, const Curve& transformCurve,
                 const Curve& opacityCurve, std::function<void()> completion);
    // Whether a card appearing waits clear for what it needs.
    bool isWaiting() const { return waited_.has_value(); }
    // While it waits, the pose its animation starts from (its panel moved or resized meanwhile).
    void setWaitingStart(const Pose& from);
    // Makes the memory of the picture of a card filling `size` (points) now, for the quiet time
    // before the first one: a pop-in then draws its picture into memory already in use.
    void reservePicture(QSize size);
    // Makes a part of the memory of the window the card shows in, for a card that waits clear
    // before its first frame; answers whether all of it is made. Called a turn at a time once the
    // card's pictures are made, and the animation starts in the turn after the last part.
    std::function<bool()> prepareWindow;
    // Whether that memory is still being written a part a turn, the card closed: a card appearing
    // then waits for the rest, as for its pictures.
    std::function<bool()> isMakingWindow;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyPose();
    // The card prepares in parts while it waits clear or while it is closed.
    void updatePreparesInParts();
    // The animation from from_ to model_ from now on.
    void start();
    // A turn of the wait once the card's pictures are made: a part of the window's memory, or
    // the start once all of it is made.
    void prepareWindowTurn();
    // Draws the card into the picture the pose blends, unless the picture still shows it.
    void prepareLayer();

    QWidget* card_;
    AnimatedRootView* view_; // the card, when it is a root view that can draw any instant
    Clock& clock_;
    Clock::TimePoint layerAt_{};
    QSize layerSize_;
    // The pictures, each drawn into the memory of the one before when it is large enough: fresh
    // memory for a picture this large is faulted in page by page, which costs more than drawing it.
    LayerCache picture_;
    quint64 pictures_ = 0;
    CardLayerEffect* effect_;
    Pose model_;
    Pose from_;
    Curve transformCurve_;
    Curve opacityCurve_;
    Clock::TimePoint start_{};
    bool animating_ = false;
    // Frames the card waited, clear, for its pictures; none: it is not waiting. It waits no longer
    // than maximumWait frames, whatever keeps changing it.
    std::optional<int> waited_;
    bool windowReady_ = false;
    static constexpr int maximumWait = 12;
    std::function<void()> pendingCompletion_;
    TimerHandle completion_;
};

// The card's present and dismiss animation on its container's layer.
namespace CardLayerAnimation {
void run(CardContainer& container, std::optional<CardContainer::Pose> from, const QTransform& to,
         double opacity, bool presenting, double duration, bool reduceMotion,
         std::function<void()> completion = {});
// The end pose at once, without frames in between.
void jump(CardContainer& container, const QTransform& to, double opacity);
} // namespace CardLayerAnimation

} // namespace corvelle
