#include "CorvelleOverlay/OverlayPanel.h"

#include "CorvellePlatform/WindowInput.h"
#include "CorvelleUIKit/FrameDriver.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace corvelle {

OverlayPanel::OverlayPanel(ScreenGeometry& screens, Clock& clock)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::X11BypassWindowManagerHint),
      screens_(screens), clock_(clock) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_X11NetWmWindowTypeToolTip);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The native window exists from the start, so that input transparency can be set on it.
    applyTranslucency();
    setIgnoresMouseEvents(true);
    applyOpacity(0);
    applyGeometry();
    connect(&screens_, &ScreenGeometry::compositingChanged, this, [this] {
        applyTranslucency();
        applyShape();
    });
}

void OverlayPanel::applyTranslucency() {
    // Unblended, a transparent point of a translucent window shows black.
    const bool translucent = screens_.isComposited();
    const bool created = testAttribute(Qt::WA_WState_Created);
    if (created && testAttribute(Qt::WA_TranslucentBackground) == translucent)
        return;
    // The kind of native window is chosen when it is made: a panel on screen goes, gets a window
    // of the other kind and comes back.
    const bool shown = isVisible();
    if (shown) {
        returnKeyboard();
        hide();
    }
    if (created)
        destroy();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    winId();
    keepWindowContentInPlace(*this);
    // The new window has none of the old one's regions.
    inputApplied_ = false;
    applyInputRegion();
    if (shape_) {
        shape_.reset();
        applyShape();
    }
    if (shown) {
        show();
        raise();
    }
}

void OverlayPanel::setContent(QWidget* content) {
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setFocusPolicy(Qt::NoFocus);
        content_->setGeometry(rect());
        content_->show();
    }
}

void OverlayPanel::setFrame(const QRectF& frame) {
    frame_ = frame;
    applyGeometry();
}

void OverlayPanel::setFrameOrigin(const QPointF& origin) {
    frame_.moveTo(origin);
    applyGeometry();
}

QRect OverlayPanel::nativeGeometry(const QRectF& frame) const {
    const QRectF native = screens_.toNative(frame);
    return QRect(int(std::lround(native.x())), int(std::lround(native.y())),
                 std::max(1, int(std::lround(native.width()))),
                 std::max(1, int(std::lround(native.height()))));
}

void OverlayPanel::prepareWindowMemory(QSizeF frameSize) {
    QBackingStore* store = backingStore();
    const QSize size = nativeGeometry(QRectF(frame_.topLeft(), frameSize)).size();
    if (isVisible() || !store || store->size() == size)
        return;
    // Nothing reaches the screen: the window is hidden and nothing is flushed. The paint that shows
    // a window of that size finds its backing store made and touched.
    store->resize(size);
    touchedSize_ = size;
    touchedRows_ = 0;
    hiddenMemory_.request();
}

void OverlayPanel::writeHiddenMemoryPart() {
    if (isVisible() || !backingStore())
        return;
    if ((contentIsPreparing && contentIsPreparing()) || !writeWindowMemoryPart(3))
        hiddenMemory_.request();
}

bool OverlayPanel::prepareShownMemory() {
    QBackingStore* store = backingStore();
    if (!store)
        return true;
    if (store->size() != size())
        store->resize(size());
    return writeWindowMemoryPart(2);
}

bool OverlayPanel::isMakingMemory() const {
    const QBackingStore* store = backingStore();
    return store && store->size() == touchedSize_ && touchedRows_ < touchedSize_.height();
}

bool OverlayPanel::writeWindowMemoryPart(int parts) {
    QBackingStore& store = *backingStore();
    const QSize size = store.size();
    const int rows = (size.height() + parts - 1) / parts;
    // A backing store of a new size may hold new memory: all of its rows are written anew.
    if (std::exchange(touchedSize_, size) != size)
        touchedRows_ = 0;
    if (touchedRows_ >= size.height())
        return true;
    // Nothing reaches the screen: nothing is flushed, and what is written is what a window showing
    // nothing holds. The backing store clears the rows a paint begins on; the memory is written as
    // well, since one that keeps its memory across sizes (a shared segment large enough) may hold
    // it untouched.
    const QRect written(0, touchedRows_, size.width(), std::min(rows, size.height() - touchedRows_));
    store.beginPaint(QRegion(written));
    if (QPaintDevice* device = store.paintDevice(); device && device->devType() == QInternal::Image) {
        QImage& image = *static_cast<QImage*>(device);
        const double ratio = image.devicePixelRatio();
        const int top = int(std::floor(written.top() * ratio));
        const int bottom = std::min(image.height(), int(std::ceil((written.bottom() + 1) * ratio)));
        if (bottom > top)
            std::memset(image.scanLine(top), 0, size_t(image.bytesPerLine()) * size_t(bottom - top));
    }
    store.endPaint();
    touchedRows_ = written.bottom() + 1;
    return touchedRows_ >= size.height();
}

void OverlayPanel::applyGeometry() {
    const QRect target = nativeGeometry(frame_);
    if (target == geometry())
        return;
    const QSize before = size();
    setGeometry(target);
    // A hidden panel gets its resize event only when shown: the regions follow the size now.
    if (size() != before) {
        applyInputRegion();
        applyShape();
    }
    // On screen, what the window showed stays where it was: the frame for the new place replaces
    // it at once, not a frame later.
    if (isVisible())
        repaint();
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
}

void OverlayPanel::applyOpacity(double alpha) {
    alpha_ = alpha;
    setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

void OverlayPanel::setAlpha(double alpha) {
    ++fadeSerial_;
    fade_.set(alpha);
    FrameDriver::of(this).unfollow(&fade_);
    applyOpacity(alpha);
}

void OverlayPanel::animateAlpha(double alpha, const Curve& curve, std::function<void()> completion) {
    const quint64 serial = ++fadeSerial_;
    fade_.set(alpha_);
    fade_.animate(alpha, curve, clock_.now());
    FrameDriver::of(this).follow(&fade_, this, [this] {
        applyOpacity(fade_.value(clock_.now()));
        return true;
    });
    // The fade ends on the injected clock; frames in between only show its progress.
    clock_.after(seconds(curve.duration), [self = QPointer<OverlayPanel>(this), serial, alpha, completion] {
        if (self && self->fadeSerial_ == serial) {
            FrameDriver::of(self).unfollow(&self->fade_);
            self->fade_.set(alpha);
            self->applyOpacity(alpha);
        }
        if (completion)
            completion();
    });
}

void OverlayPanel::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    applyInputRegion();
}

void OverlayPanel::follow(AnimatedRootView* view) {
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_)
        connect(view_, &AnimatedRootView::shapeChanged, this, [this] {
            applyInputRegion();
            applyShape();
        });
    applyInputRegion();
    applyShape();
}

void OverlayPanel::applyInputRegion() {
    // Click-through on the display server too: an empty input shape while ignoring the mouse.
    QRegion input = ignoresMouse_ ? QRegion() : view_ ? view_->inputRegion(size()) : QRegion(rect());
    if (inputApplied_ && input == input_)
        return;
    input_ = std::move(input);
    inputApplied_ = true;
    setWindowInputRegion(*this, input_);
}

void OverlayPanel::applyShape() {
    std::optional<QRegion> shape;
    if (!screens_.isComposited()) {
        // What the last frame drew, as the window's pixels hold it; before a first frame, what
        // the view draws now.
        shape = !view_                   ? QRegion(rect())
                : view_->paintedRegion() ? *view_->paintedRegion()
                                         : view_->drawnRegion(size(), clock_.now());
        // An empty mask is no mask: nothing drawn is one point outside the window.
        if (shape->isEmpty())
            shape = QRegion(-1, -1, 1, 1);
    }
    if (shape == shape_)
        return;
    shape_ = std::move(shape);
    // The native window's own shape on the display server (an X bounding shape). Not the
    // widget's mask: Qt would clip the frame being painted to the shape of the frame before, and
    // the points the new frame adds would reach the window unpainted.
    windowHandle()->setMask(shape_ ? *shape_ : QRegion());
}

void OverlayPanel::orderFront() {
    onScreen_ = true;
    if (!isVisible())
        show();
    raise();
}

void OverlayPanel::orderOut() {
    onScreen_ = false;
    returnKeyboard();
    hide();
}

bool OverlayPanel::hasKeyboard() const {
    return hasKeyboard_ && holdsKeyboardFocus(*this);
}

void OverlayPanel::returnKeyboard() {
    if (!hasKeyboard_)
        return;
    const bool holds = holdsKeyboardFocus(*this);
    hasKeyboard_ = false;
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // A window the user went to since keeps the keyboard.
    const quintptr holder = std::exchange(keyboardHolder_, 0);
    if (holds)
        returnKeyboardFocus(holder);
}

void OverlayPanel::takeKeyboard() {
    if (!onScreen_ || hasKeyboard())
        return;
    hasKeyboard_ = true;
    keyboardHolder_ = keyboardFocusHolder();
    // The window refuses the focus until now; unmanaged (a tooltip-type window), it is given the
    // focus directly, not through the window manager.
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    activateWindow();
}

void OverlayPanel::keyPressEvent(QKeyEvent* event) {
    // Nothing inside takes the focus: keys go to the root view (once; one it leaves comes back
    // here through its parents).
    if (view_ && hasKeyboard_ && !forwarding_) {
        forwarding_ = true;
        QCoreApplication::sendEvent(view_, event);
        forwarding_ = false;
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OverlayPanel::focusNextPrevChild(bool) {
    // Tab belongs to the content's own parts.
    return false;
}

// MARK: PanelMotion

PanelMotion::PanelMotion(OverlayPanel* panel) : panel_(panel), clock_(&panel->clock()) {}

PanelMotion::~PanelMotion() {
    landing_.cancel();
    if (panel_)
        FrameDriver::of(panel_).unfollow(this);
}

bool PanelMotion::isLinked() const {
    return panel_ && FrameDriver::of(panel_).isFollowing(this);
}

void PanelMotion::move(QPointF to, double duration) {
    if (!panel_)
        return;
    from_ = panel_->frame().topLeft();
    target_ = to;
    start_ = clock_->now();
    duration_ = duration;
    if (panel_->content())
        FrameDriver::of(panel_).follow(this, panel_, [this] {
            step();
            return target_.has_value();
        });
    // The last step lands on the target when its time is up, whether or not frames came.
    landing_.cancel();
    landing_ = clock_->after(seconds(duration), [this] { step(); });
}

void PanelMotion::stop() {
    landing_.cancel();
    if (panel_)
        FrameDriver::of(panel_).unfollow(this);
    target_.reset();
}

void PanelMotion::step() {
    if (!panel_ || !target_) {
        stop();
        return;
    }
    const double t = duration_ > 0 ? std::min(secondsBetween(start_, clock_->now()) / duration_, 1.0) : 1.0;
    const double progress = 1 - std::pow(1 - t, 3);
    QPointF origin = *target_;
    if (t < 1)
        origin = QPointF(std::round(from_.x() + progress * (target_->x() - from_.x())),
                         std::round(from_.y() + progress * (target_->y() - from_.y())));
    panel_->setFrameOrigin(origin);
    if (t >= 1)
        stop();
}

} // namespace corvelle
