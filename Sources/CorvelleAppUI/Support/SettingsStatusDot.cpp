/*
 * Paints a filled circle inside the widget and, while pulsing, a growing ring in the overflow
 * layer outside it. The ring keeps no state of its own: its scale and opacity are computed at each
 * paint from the time since pulseStart_. Showing the dot or switching the pulse resets that
 * instant, and both drawings resolve the same colour against the current environment.
 */
#include "CorvelleAppUI/Support/SettingsStatusDot.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

SettingsStatusDot::SettingsStatusDot(ForegroundStyle color, bool pulsing, double size, QWidget* parent)
    : PaintedView(parent), color_(std::move(color)), pulsing_(pulsing), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Negative times count as 0 and later ones wrap: 4.0 s is 0.4 s into the third pulse. At progress
// 0.5 the ring has scale 1.7 and opacity 0.45.
SettingsStatusDot::Halo SettingsStatusDot::halo(bool pulsing, double elapsed) {
    if (!pulsing)
        return {1, 0};
    const double within = std::fmod(std::max(elapsed, 0.0), period);
    const double p = Curve::easeOut(period).progress(within);
    return {1 + 1.4 * p, 0.9 * (1 - p)};
}

void SettingsStatusDot::setColor(ForegroundStyle color) {
    color_ = std::move(color);
    overflowChanged();
}

void SettingsStatusDot::setPulsing(bool pulsing) {
    // Setting the same value again must not restart a running pulse.
    if (pulsing_ == pulsing)
        return;
    pulsing_ = pulsing;
    startPulse();
}

// Also runs when the pulse is turned off; overflowRect is empty by then, as pulsing_ changes
// first.
void SettingsStatusDot::startPulse() {
    pulseStart_ = now();
    overflowChanged();
}

void SettingsStatusDot::showEvent(QShowEvent* event) {
    startPulse();
    PaintedView::showEvent(event);
}

QColor SettingsStatusDot::resolvedColor() const {
    const EnvironmentValues values = environment();
    return color_.resolve(values.appearance, values.foreground);
}

double SettingsStatusDot::elapsed(Clock::TimePoint now) const {
    // A snapshot shows the pulse's start.
    return environment().snapshot ? 0 : secondsBetween(pulseStart_, now);
}

QSize SettingsStatusDot::sizeHint() const {
    // Rounds up so a fractional size is not clipped: 7.5 gives a side of 8, with 0.25 left around
    // the circle.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void SettingsStatusDot::paint(QPainter& painter, Clock::TimePoint) {
    const QRectF dot((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    QPainterPath circle;
    circle.addEllipse(dot);
    painter.fillPath(circle, resolvedColor());
}

bool SettingsStatusDot::isAnimating(Clock::TimePoint) const {
    // Hidden dots and snapshots ask for no frames.
    return pulsing_ && isVisible() && !environment().snapshot;
}

QRectF SettingsStatusDot::overflowRect(Clock::TimePoint) const {
    if (!pulsing_)
        return {};
    // Half the ring's largest width plus a point for its soft edge; size 8 gives 10.6. The 2.4 has
    // to match the end scale in halo, or the ring would be cut off.
    const double reach = size_ * 2.4 / 2 + 1;
    const QPointF c(width() / 2.0, height() / 2.0);
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
}

void SettingsStatusDot::paintOverflow(QPainter& painter, Clock::TimePoint now) {
    const Halo h = halo(pulsing_, elapsed(now));
    if (h.opacity <= 0)
        return;
    const double r = size_ * h.scale / 2;
    const QPointF c(width() / 2.0, height() / 2.0);
    QPainterPath ring;
    ring.addEllipse(c, r, r);
    // The two factors multiply, so the ring starts at 0.315 of the colour's strength, not 0.9.
    painter.fillPath(ring, Drawing::withAlpha(resolvedColor(), 0.35 * h.opacity));
}

} // namespace corvelle
