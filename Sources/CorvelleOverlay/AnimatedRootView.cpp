#include "CorvelleOverlay/AnimatedRootView.h"

#include "CorvelleUIKit/FrameDriver.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace corvelle {

AnimatedRootView::AnimatedRootView(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    OverlayAccessibility::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

AnimatedRootView::~AnimatedRootView() = default;

void AnimatedRootView::setEnvironment(const ViewEnvironment& environment) {
    if (environment == environment_)
        return;
    environment_ = environment;
    environmentChanged();
}

QImage AnimatedRootView::render(Clock::TimePoint now, double scale) {
    return OverlayStyle::renderImage(size(), scale, [&](QPainter& painter) { paintAt(painter, now); });
}

bool AnimatedRootView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (const QString tip = toolTipAt(help->pos()); !tip.isEmpty())
        QToolTip::showText(help->globalPos(), tip, this);
    else
        QToolTip::hideText();
    return true;
}

void AnimatedRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAt(painter, clock_.now());
    // Without blending the window shows only what this frame drew.
    if (!environment_.translucent)
        emit shapeChanged();
    keepTicking();
}

void AnimatedRootView::keepTicking() {
    if (isVisible() && isAnimating(clock_.now()))
        FrameDriver::of(this).follow(this, [this] { return isAnimating(clock_.now()); });
}

void AnimatedRootView::changed() {
    emit shapeChanged();
    keepTicking();
    update();
    OverlayAccessibility::update(this);
}

} // namespace corvelle
