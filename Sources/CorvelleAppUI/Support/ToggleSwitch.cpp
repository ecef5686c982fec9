#include "CorvelleAppUI/Support/ToggleSwitch.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

ToggleSwitch::ToggleSwitch(QString label, ControlSize size, QWidget* parent)
    : SwitchControl(std::move(label), Theme::spring, parent), size_(size), tint_(Theme::accent()) {}

QSizeF ToggleSwitch::trackSize(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return {26, 15};
    case ControlSize::small:
        return {32, 18};
    case ControlSize::regular:
        return {38, 22};
    case ControlSize::large:
        return {46, 26};
    }
    return {38, 22};
}

QColor ToggleSwitch::trackColor(bool on, const QColor& tint, Appearance appearance) {
    if (on)
        return tint;
    return OverlayStyle::withAlpha(Theme::ink().resolved(appearance),
                                   appearance == Appearance::dark ? 0.22 : 0.14);
}

void ToggleSwitch::setTint(AdaptiveColor tint) {
    tint_ = std::move(tint);
    update();
}

QSize ToggleSwitch::sizeHint() const {
    const QSizeF track = trackSize(size_);
    return {int(std::ceil(track.width())), int(std::ceil(track.height()))};
}

void ToggleSwitch::activated() {
    setOn(!isOn());
    emit toggled(isOn());
}

QRectF ToggleSwitch::track() const {
    const QSizeF size = trackSize(size_);
    return QRectF(QPointF(0, (height() - size.height()) / 2), size);
}

void ToggleSwitch::paint(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues values = environment();
    const Appearance appearance = values.appearance;
    const QRectF t = track();
    const double p = position(now);
    painter.save();
    painter.setOpacity(isEnabled() ? 1 : 0.5);

    // The track cross-fades from off to on as the thumb travels.
    const QPainterPath shape = OverlayStyle::capsule(t);
    painter.fillPath(shape, trackColor(false, QColor(), appearance));
    painter.fillPath(shape, OverlayStyle::withAlpha(tint_.resolved(appearance), std::clamp(p, 0.0, 1.0)));
    // Pressing darkens it a little, as the platform's does.
    if (const double press = pressAmount(now); press > 0)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(0.08 * press)));

    const double inset = 2;
    const double d = t.height() - 2 * inset;
    const double x = t.left() + inset + (t.width() - 2 * inset - d) * p;
    const QRectF thumb(x, t.top() + inset, d, d);
    QPainterPath knob;
    knob.addEllipse(thumb);
    OverlayStyle::drawShadow(painter, knob, QColor::fromRgbF(0, 0, 0, 0.3f), 2, QPointF(0, 0.5));
    painter.fillPath(knob, appearance == Appearance::dark ? QColor(0xE8, 0xE8, 0xEA) : QColor(Qt::white));
    painter.restore();
}

std::optional<FocusRing> ToggleSwitch::focusRing() const {
    return FocusRing::accent(OverlayStyle::capsule(track().adjusted(-3.5, -3.5, 3.5, 3.5)),
                             environment().appearance);
}

} // namespace corvelle
