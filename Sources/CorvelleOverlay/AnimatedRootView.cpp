#include "CorvelleOverlay/AnimatedRootView.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>

namespace corvelle {

AnimatedRootView::AnimatedRootView(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    ticker_ = std::make_unique<FrameTicker>([this] {
        update();
        if (!isAnimating(clock_.now()))
            ticker_->halt();
    });
}

AnimatedRootView::~AnimatedRootView() = default;

QImage AnimatedRootView::render(Clock::TimePoint now, double scale) {
    return OverlayStyle::renderImage(size(), scale, [&](QPainter& painter) { paintAt(painter, now); });
}

void AnimatedRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAt(painter, clock_.now());
    keepTicking();
}

void AnimatedRootView::keepTicking() {
    if (isVisible() && isAnimating(clock_.now()))
        ticker_->run();
}

} // namespace corvelle
