/*
 * Animates widgets that appear, disappear or change, by running blur-slide values on them. A
 * leaving view hands its exit to a picture of itself, placed beside it in the same parent, so the
 * real widget can be hidden, changed or deleted at once. setShown() and crossFade() combine that
 * exit with enter(), and where nothing animates the change is simply applied.
 */
#include "CorvelleAppUI/Support/ViewTransition.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/ViewAccessibility.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace corvelle {

namespace {

// What a leaving view looked like, standing where it stood until it has left.
class LeavingPicture final : public QWidget {
public:
    LeavingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        // The picture lies over live controls, so it must let clicks through and stay out of the
        // focus order and the accessibility tree.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        ViewAccessibility::setHidden(this, true);
    }

    // Keeps standing over `widget` as layouts move it (a cross-fade's old look).
    void follow(QWidget* widget) {
        followed_ = widget;
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the position is followed; the picture keeps the size it was taken at, even when the
        // change resizes the widget.
        if (watched == followed_ && event->type() == QEvent::Move)
            move(followed_->pos());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, 0), picture_);
    }

private:
    QPixmap picture_;
    QPointer<QWidget> followed_;
};

// The widget and its children as they look now, transparent where they draw nothing (grab() would
// fill in the window's background).
QPixmap pictureOf(QWidget* widget) {
    const double scale = widget->devicePixelRatioF();
    // A widget of 100 × 20 at a ratio of 1.5 gets 150 × 30 pixels, and the ratio set on the pixmap
    // makes it draw at 100 × 20 again.
    QPixmap picture((QSizeF(widget->size()) * scale).toSize());
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// A widget that has not been laid out has no height of its own yet, so the one it would ask for at
// its width is used as the slide distance.
double heightOf(const QWidget* widget) {
    if (widget->height() > 0 && widget->isVisible())
        return widget->height();
    const int width = widget->width() > 0 ? widget->width() : widget->sizeHint().width();
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

OnboardingBlurSlideModifier ViewTransition::value(Kind kind, double height) {
    switch (kind) {
    case Kind::opacity:
        return OnboardingBlurSlideModifier::fade();
    case Kind::moveFromTop:
        return {0, -height, 0, 0, 1};
    }
    return OnboardingBlurSlideModifier::fade();
}

bool ViewTransition::animates(const QWidget* widget) {
    return widget->isVisible() && EnvironmentValues::at(widget).animates();
}

namespace {

LeavingPicture* leaveAsPicture(QWidget* widget, const ViewTransition& transition, const Curve& curve) {
    QWidget* parent = widget->parentWidget();
    if (!parent || !ViewTransition::animates(widget) || widget->size().isEmpty())
        return nullptr;
    // Settled first, so the picture is the view as it stands, not mid-entrance.
    if (OnboardingBlurSlideEffect* effect = OnboardingBlurSlideEffect::find(widget))
        effect->setValue({});
    // The picture is a child of the parent but not in its layout, so it takes no room and stays
    // where it is put.
    auto* picture = new LeavingPicture(pictureOf(widget), parent);
    picture->setGeometry(widget->geometry());
    picture->show();
    picture->raise();
    OnboardingBlurSlideEffect::on(picture).animate(
        ViewTransition::value(transition.removal, widget->height()), curve);
    // The parent may be deleted first and take the picture with it; the guarded pointer is then
    // null and the delete does nothing.
    QPointer<QWidget> going(picture);
    EnvironmentValues::at(parent).clock->after(seconds(curve.duration), [going] { delete going.data(); });
    return picture;
}

} // namespace

QWidget* ViewTransition::leave(QWidget* widget, const ViewTransition& transition, const Curve& curve) {
    return leaveAsPicture(widget, transition, curve);
}

void ViewTransition::enter(QWidget* widget, const ViewTransition& transition, const Curve& curve) {
    if (!animates(widget))
        return;
    OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(widget);
    effect.setValue(value(transition.insertion, heightOf(widget)));
    effect.animate({}, curve);
}

void ViewTransition::setShown(QWidget* widget, bool shown, const ViewTransition& transition,
                              const Curve& curve) {
    // The parent is asked because a widget about to be shown is still hidden and would itself
    // count as not animating.
    const QWidget* place = widget->parentWidget() ? widget->parentWidget() : widget;
    if (!animates(place)) {
        widget->setVisible(shown);
        return;
    }
    if (shown == widget->isVisible())
        return;
    if (shown) {
        // Shown before enter(), which returns at once for a widget that is not visible.
        widget->show();
        enter(widget, transition, curve);
    } else {
        // The picture has to be taken while the widget is still visible, so leave() comes before
        // hide().
        leave(widget, transition, curve);
        widget->hide();
    }
}

void ViewTransition::crossFade(QWidget* widget, const std::function<void()>& change, const Curve& curve) {
    // Decided before the change runs, since the change may resize or hide the widget.
    const bool animated = animates(widget) && !widget->size().isEmpty();
    if (LeavingPicture* picture = animated ? leaveAsPicture(widget, opacity(), curve) : nullptr)
        picture->follow(widget);
    change();
    if (animated)
        enter(widget, opacity(), curve);
}

} // namespace corvelle
