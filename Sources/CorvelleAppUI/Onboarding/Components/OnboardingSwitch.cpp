#include "CorvelleAppUI/Onboarding/Components/OnboardingSwitch.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

OnboardingSwitch::OnboardingSwitch(QString label, QWidget* parent)
    : SwitchControl(std::move(label), Theme::snappy, parent) {}

QColor OnboardingSwitch::trackColor(bool on, Appearance appearance) {
    if (on)
        return Theme::accent().resolved(appearance);
    return OverlayStyle::withAlpha(Theme::ink().resolved(appearance),
                                   appearance == Appearance::dark ? 0.2 : 0.12);
}

QColor OnboardingSwitch::borderColor(bool on, Appearance appearance) {
    return OverlayStyle::withAlpha(Theme::ink().resolved(appearance), on ? 0 : 0.06);
}

QSize OnboardingSwitch::sizeHint() const {
    return {int(trackSize.width()), int(trackSize.height())};
}

void OnboardingSwitch::activated() {
    emit toggled(!isOn());
}

QRectF OnboardingSwitch::track() const {
    return QRectF(QPointF((width() - trackSize.width()) / 2, (height() - trackSize.height()) / 2), trackSize);
}

QPainterPath OnboardingSwitch::hitArea() const {
    return OverlayStyle::capsule(track());
}

void OnboardingSwitch::paint(QPainter& painter, Clock::TimePoint now) {
    const Appearance appearance = environment().appearance;
    const QRectF t = track();
    const double p = position(now);
    const double shown = std::clamp(p, 0.0, 1.0);
    painter.save();
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QPainterPath shape = OverlayStyle::capsule(t);
    painter.fillPath(shape, trackColor(false, appearance));
    painter.fillPath(shape, OverlayStyle::withAlpha(trackColor(true, appearance), shown));
    OverlayStyle::strokeInside(
        painter, shape, OverlayStyle::withAlpha(Theme::ink().resolved(appearance), 0.06 * (1 - shown)), 1);

    const double inset = 2.5;
    const double d = t.height() - 2 * inset;
    const double x = t.left() + inset + (t.width() - 2 * inset - d) * p;
    QPainterPath knob;
    knob.addEllipse(QRectF(x, t.top() + inset, d, d));
    OverlayStyle::drawShadow(painter, knob, QColor::fromRgbF(0, 0, 0, 0.22f), 1.5, QPointF(0, 1));
    painter.fillPath(knob, Qt::white);
    painter.restore();
}

std::optional<FocusRing> OnboardingSwitch::focusRing() const {
    return FocusRing::accent(OverlayStyle::capsule(track().adjusted(-3.5, -3.5, 3.5, 3.5)),
                             environment().appearance);
}

} // namespace corvelle
