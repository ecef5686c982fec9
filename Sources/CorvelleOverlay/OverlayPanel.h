#pragma once

#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/ScreenGeometry.h"
#include "CorvelleUIKit/CoalescedRefresh.h"
#include "CorvelleUIKit/Motion.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// A floating panel that never takes the keyboard focus from the application the user writes in:
// a frameless tooltip-type window (override-redirect on X11, so no window manager focuses or
// decorates it) that stays above normal windows, is shown without activation, does not accept
// focus, and lets the pointer through while it ignores mouse events. It starts invisible: alpha
// 0, not on screen, ignoring the mouse. Its frame is in screen space (y up). Its window is
// translucent while a compositing manager blends translucent windows; where none does, it is
// opaque and shows only what its root view drew (a window shape), so that no point of it ever
// shows black. Moved or resized on screen, it keeps what it showed where it was until its frame
// for the new place, painted at once, replaces it.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    OverlayPanel(ScreenGeometry& screens, Clock& clock);

    // The content view fills the panel; the panel takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    void setFrameOrigin(const QPointF& origin);

    double alpha() const { return alpha_; }
    // Sets the alpha at once, ending any fade.
    void setAlpha(double alpha);
    // Fades to `alpha` along the curve; `completion` runs once the fade's time is up (also when a
    // later fade took over).
    void animateAlpha(double alpha, const Curve& curve, std::function<void()> completion = {});
    // The same along the curve the policy makes of `curve`.
    void animateAlpha(double alpha, const Curve& curve, const MotionPolicy& motion,
                      std::function<void()> completion = {}) {
        animateAlpha(alpha, motion.resolve(curve), std::move(completion));
    }

    // Makes the window's memory for a frame of that size while the panel is hidden, in the quiet
    // time before it shows: a window's backing store is made on its first paint at a new size, and
    // fresh memory is faulted in page by page during that frame, which costs more than drawing it.
    // A panel on screen is left as it is. The store takes the size at once; its memory is written
    // a third a turn from the next turn on (the turn that asks has work of its own), in turns the
    // content does not make what it shows in.
    void prepareWindowMemory(QSizeF frameSize);
    // The same for a panel on screen that shows nothing yet, at its size, half of it a call (a card
    // waits clear for it, a bounded number of frames): answers whether all of it is made. The frame
    // that first draws into the window finds its memory the process's.
    bool prepareShownMemory();
    // Whether the window's memory is still being written a part a turn: begun at the backing
    // store's size and not finished.
    bool isMakingMemory() const;
    // Whether the content is making what it shows a part a turn: a hidden panel then writes no
    // memory in that turn, so that no turn holds a part of each.
    std::function<bool()> contentIsPreparing;

    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores);
    // The root view (the content or inside it, filling the panel) whose input region takes the
    // pointer while the panel receives mouse events, and whose drawn region is all that shows
    // without a compositing manager. The panel asks again whenever its size or the view's
    // regions change. Without one the whole panel does both.
    void follow(AnimatedRootView* view);
    // In the panel's own coordinates: where it takes the pointer now (elsewhere the pointer
    // reaches the windows below), and where it shows (none: everywhere).
    const QRegion& inputRegion() const { return input_; }
    const std::optional<QRegion>& shape() const { return shape_; }

    // Puts the panel on screen above other windows without activating anything.
    void orderFront();
    // Gives the panel the keyboard focus, when the user asks for it (a click into it); it gives
    // it back to the window that had it when asked to or when it leaves the screen, unless the
    // user took it elsewhere meanwhile. Key events reach its content while it has it.
    void takeKeyboard();
    void returnKeyboard();
    bool hasKeyboard() const;
    // Takes the panel off screen.
    void orderOut();
    bool isOnScreen() const { return onScreen_; }

    ScreenGeometry& screens() const { return screens_; }
    Clock& clock() const { return clock_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A native window with alpha where it is blended, without where it is not.
    void applyTranslucency();
    void applyGeometry();
    QRect nativeGeometry(const QRectF& frame) const;
    void applyOpacity(double alpha);
    void applyInputRegion();
    void applyShape();
    // Writes the next of `parts` parts of the backing store's memory at its size, nothing flushed:
    // answers whether all of it is written. Each part is well inside a frame.
    bool writeWindowMemoryPart(int parts);
    // A turn that writes the next third of a hidden panel's memory, unless the content makes what
    // it shows in it, and asks for the next. Once on screen, the panel's own paints and
    // prepareShownMemory take over.
    void writeHiddenMemoryPart();

    ScreenGeometry& screens_;
    Clock& clock_;
    QWidget* content_ = nullptr;
    QRectF frame_{0, 0, 10, 10};
    double alpha_ = 0;
    AnimatedValue fade_{0};
    quint64 fadeSerial_ = 0;
    bool ignoresMouse_ = true;
    QPointer<AnimatedRootView> view_;
    QRegion input_;
    bool inputApplied_ = false;
    std::optional<QRegion> shape_;
    bool onScreen_ = false;
    bool hasKeyboard_ = false;
    quintptr keyboardHolder_ = 0;
    bool forwarding_ = false;
    // The backing store's size when its memory was last written, and the rows written since.
    QSize touchedSize_;
    int touchedRows_ = 0;
    CoalescedRefresh hiddenMemory_{this, [this] { writeHiddenMemoryPart(); }};
};

// Moves one panel's origin smoothly on the panel's frames: a cubic ease-out towards the target,
// each step rounded to whole points and the last landing exactly on the target. A new move
// starts from wherever the panel is.
class PanelMotion {
public:
    explicit PanelMotion(OverlayPanel* panel);
    ~PanelMotion();
    PanelMotion(const PanelMotion&) = delete;
    PanelMotion& operator=(const PanelMotion&) = delete;

    void move(QPointF to, double duration);
    // Ends the move where the panel is.
    void stop();
    // One frame.
    void step();

    const std::optional<QPointF>& target() const { return target_; }
    double duration() const { return duration_; }
    // Whether the move takes the panel's frames.
    bool isLinked() const;

private:
    QPointer<OverlayPanel> panel_;
    Clock* clock_;
    TimerHandle landing_;
    QPointF from_;
    std::optional<QPointF> target_;
    Clock::TimePoint start_{};
    double duration_ = 0.18;
};

} // namespace corvelle
