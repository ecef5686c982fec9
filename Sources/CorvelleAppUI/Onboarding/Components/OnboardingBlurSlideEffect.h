#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"
#include "CorvelleAppUI/Support/NextTurnCall.h"
#include "CorvelleUIKit/Motion.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>

class QLayout;
class QWidget;

namespace corvelle {

// The blur-slide of a live widget: the widget and its children are rendered into an image, and
// that image is drawn scaled, moved, blurred and faded (OnboardingBlurSlideModifier). The image
// is kept from frame to frame until anything in the widget asks to be repainted. At the
// identity, settled, the effect stands aside (disabled) and the widget draws straight through. Values move on
// the clock of the widget's environment, and the window's frame driver repaints the widget while they do, so
// tests step them frame by frame and snapshots stand still.
//
// A widget has one effect (Qt allows one), shared by everything that moves it: its reveal, its
// transitions and, for a card, the shadow drawn outside its rectangle (the backdrop).
//
//   OnboardingBlurSlideEffect::reveal(title, 0.08, 14);      // floats in when first shown
//   auto& effect = OnboardingBlurSlideEffect::on(line);
//   effect.setValue(OnboardingBlurSlideModifier::standard());  // enters from 6 pt lower...
//   effect.animate({}, Curve::springy(Theme::gentle));         // ...and settles
//
// Main thread only.
class OnboardingBlurSlideEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The widget's effect, made and installed on first use; it lives as long as the widget.
    static OnboardingBlurSlideEffect& on(QWidget* widget);
    // The widget's effect if it has one.
    static OnboardingBlurSlideEffect* find(const QWidget* widget);

    // An element that floats in when it is first shown: transparent, `offset` points lower and
    // blurred by 8 until, `delay` seconds after it shows, it settles with the gentle spring.
    // Under reduce motion it only fades in (ease-out 0.3 s); in snapshots it is there at once.
    static void reveal(QWidget* widget, double delay, double offset);
    // The same for every widget of the layout and of the layouts inside it.
    static void reveal(QLayout* layout, double delay, double offset);

    // The look at that instant.
    OnboardingBlurSlideModifier value(Clock::TimePoint now) const;
    OnboardingBlurSlideModifier value() const { return value(now()); }
    bool isAnimating(Clock::TimePoint now) const;
    bool isAnimating() const { return isAnimating(now()); }
    // Whether a reveal still waits for the widget to show.
    bool isWaitingToReveal() const { return reveal_ && !revealStarted_; }

    // Jumps to `value` (a reveal goes on on top of it).
    void setValue(const OnboardingBlurSlideModifier& value);
    // Moves from the current look to `target` along `curve`, starting `delay` seconds from now.
    void animate(const OnboardingBlurSlideModifier& target, const Curve& curve, double delay = 0);

    // One shake (OnboardingShake): the widget swings left and right twice, up to 7 points, over
    // 0.4 s (linear), and ends where it was. A shake during a shake starts a new one.
    void shake();
    int shakes() const { return shakes_; }
    // The shake's horizontal offset at that instant.
    double shakeOffset(Clock::TimePoint now) const;

    // The widget's drawing never changes (a picture of a page that left): it is rendered once, and
    // its blurred frames are made from a half-resolution copy kept with it instead of the widget
    // drawn anew and shrunk each frame.
    void setStill(bool still);
    // The same with the widget's picture already made: `picture` shows its rectangle at the
    // device's pixel ratio, as the widget draws it.
    void setStill(QImage picture);

    // Paints behind the widget in its own coordinates, reaching up to `reach` points outside its
    // rectangle: a card's shadow. It moves and fades with the widget.
    void setBackdrop(std::function<void(QPainter&, const QRectF&)> paint, double reach);
    // Paints over the widget in its own coordinates, reaching up to `reach` points outside its
    // rectangle: a badge overhanging a corner.
    void setOverlay(std::function<void(QPainter&, const QRectF&)> paint, double reach);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OnboardingBlurSlideEffect(QWidget* widget);
    Clock::TimePoint now() const;
    void refreshBounds();
    void followFrames();
    // At the identity (or moving too little to be seen) with nothing drawn around the widget: the
    // effect stands aside and the widget paints straight.
    bool isSettled(Clock::TimePoint now) const;
    bool isMoving(Clock::TimePoint now) const;
    void wake();
    void standAsideWhenSettled();
    bool keepsLive(const QRect& source, const QSize& pixels, double ratio) const;
    // The widget drawn anew at `ratio`, the picture kept when it may be; null when it could not.
    QImage drawLive(const QRect& source, const QSize& pixels, double ratio);

    QPointer<QWidget> widget_;
    OnboardingBlurSlideModifier from_;
    OnboardingBlurSlideModifier to_;
    AnimatedValue progress_{1};
    std::optional<OnboardingRevealModifier> reveal_;
    bool revealStarted_ = false;
    std::function<void(QPainter&, const QRectF&)> backdrop_;
    double backdropReach_ = 0;
    std::function<void(QPainter&, const QRectF&)> overlay_;
    double overlayReach_ = 0;
    double reach_ = 0;
    NextTurnCall settleCall_{this, [this] {
                                 if (isSettled(now())) {
                                     setEnabled(false);
                                     live_ = QPixmap();
                                 }
                             }};
    int shakes_ = 0;
    AnimatedValue shake_{0};
    bool still_ = false;
    // A still widget's picture at the device's ratio, where it was taken, and at finestBlurred
    // from its corner, a point left of it, a point up and both (made as they are needed).
    QImage stillSharp_;
    QRect stillSource_;
    std::array<QImage, 4> stillSmall_;
    // A live widget's picture as it last drew, where it was taken; current while the pixmap
    // cache shares it (drawLive).
    QPixmap live_;
    QRect liveSource_;
    // The pixels of the still picture and of the live one drawLive gave last that hold anything.
    QRect stillHeld_;
    QRect liveHeld_;
};

} // namespace corvelle
