#pragma once

#include "CorvelleUIKit/Motion.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QPainterPath>
#include <functional>
#include <optional>

namespace corvelle {

// The keyboard focus indicator a control draws around itself: `shape` stroked inside its edge
// `width` wide in `color` (at full focus; it fades in and out with the focus).
struct FocusRing {
    QPainterPath shape; // control coordinates; may reach outside the control
    double width = 0;
    QColor color;

    // The house ring: 2.5 pt of Theme.accentText at 0.6 inside `shape`, which lies outside the
    // control (a capsule grown by 3.5 pt on every side, say).
    static FocusRing accent(QPainterPath shape, Appearance appearance);
};

// A painted control the user acts on, by pointer, keyboard or assistive technology alike:
//  - pointer: hover, press inside its hit area, act on release inside;
//  - keyboard: Tab and Shift+Tab reach it; Space presses it and acts on release; Return and
//    Enter act at once;
//  - accessibility: the press action (or what the control lists) acts as a click does;
//  - its focus ring shows while it has the keyboard focus, drawn outside it;
//  - hover, press and focus animate as amounts from 0 to 1 (snapped in snapshots and under
//    reduce motion), which styles read when they paint.
// A click does not take the focus, so clicking a button leaves the keyboard where the user was
// typing; a control that should take it (a text field) says so.
// Disabled (setEnabled(false)), it ignores everything and subclasses paint it dimmed.
class PaintedControl : public PaintedView {
    Q_OBJECT
public:
    explicit PaintedControl(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }

    // Acts as a click does, when enabled: activated(), the action, then triggered().
    void trigger();
    // Called on every trigger, after activated(); the triggered signal follows.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    double hoverAmount(Clock::TimePoint now) const { return hover_.value(now); }
    double pressAmount(Clock::TimePoint now) const { return press_.value(now); }
    double focusAmount(Clock::TimePoint now) const { return focus_.value(now); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString& name) override;

signals:
    void triggered();

protected:
    // The control's own reaction to a trigger (a switch flips).
    virtual void activated() {}
    // Where presses count; the whole rectangle unless a style says otherwise.
    virtual QPainterPath hitArea() const;
    // The ring while focused, or none.
    virtual std::optional<FocusRing> focusRing() const { return std::nullopt; }
    // The curve of each interaction's animation.
    virtual Curve hoverCurve() const { return Curve::springy(Theme::snappy); }
    virtual Curve pressCurve() const { return Curve::springy(Theme::snappy); }
    virtual Curve focusCurve() const { return Curve::springy(Theme::snappy); }

    bool isAnimating(Clock::TimePoint now) const override;
    QRectF overflowRect(Clock::TimePoint now) const override;
    void paintOverflow(QPainter& painter, Clock::TimePoint now) override;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void animate(AnimatedValue& value, double target, const Curve& curve);

    std::function<void()> action_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool pressedByKey_ = false;
    AnimatedValue hover_{0};
    AnimatedValue press_{0};
    AnimatedValue focus_{0};
};

} // namespace corvelle
