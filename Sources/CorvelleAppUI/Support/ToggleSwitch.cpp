#include "CorvelleAppUI/Support/ToggleSwitch.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QAccessibleActionInterface>
#include <QPainter>
#include <cmath>

namespace corvelle {

ToggleSwitch::ToggleSwitch(QString label, ControlSize size, QWidget* parent)
    : PaintedControl(parent), label_(std::move(label)), size_(size), tint_(Theme::accent()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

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

void ToggleSwitch::showValue(bool on) {
    if (on_ == on)
        return;
    on_ = on;
    position_.to(on ? 1 : 0, animatesChanges(), Curve::springy(Theme::spring), now());
    update();
    QAccessible::State changed;
    changed.checked = true;
    announceStateChange(changed);
}

void ToggleSwitch::setOn(bool on) {
    showValue(on);
}

void ToggleSwitch::setLabel(QString label) {
    if (label_ == label)
        return;
    label_ = std::move(label);
    if (accessibleName().isEmpty())
        announceNameChange();
}

void ToggleSwitch::setTint(AdaptiveColor tint) {
    tint_ = std::move(tint);
    update();
}

QSize ToggleSwitch::sizeHint() const {
    const QSizeF track = trackSize(size_);
    return {int(std::ceil(track.width())), int(std::ceil(track.height()))};
}

QAccessible::State ToggleSwitch::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = on_;
    return state;
}

QStringList ToggleSwitch::accessibleActionNames() const {
    return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
}

void ToggleSwitch::activated() {
    showValue(!on_);
    emit toggled(on_);
}

QRectF ToggleSwitch::track() const {
    const QSizeF size = trackSize(size_);
    return QRectF(QPointF(0, (height() - size.height()) / 2), size);
}

void ToggleSwitch::paint(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues values = environment();
    const Appearance appearance = values.appearance;
    const QRectF t = track();
    const double p = position_.value(now);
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

bool ToggleSwitch::isAnimating(Clock::TimePoint now) const {
    return PaintedControl::isAnimating(now) || position_.isAnimating(now);
}

std::optional<FocusRing> ToggleSwitch::focusRing() const {
    return FocusRing::accent(OverlayStyle::capsule(track().adjusted(-3.5, -3.5, 3.5, 3.5)),
                             environment().appearance);
}

} // namespace corvelle
