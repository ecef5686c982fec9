#pragma once

#include "CorvelleAppUI/Support/PaintedControl.h"

#include <QPainterPath>
#include <functional>

namespace corvelle {

// A control of a demonstration page whose look the page draws with the rest of the scene (a tab
// label over the sliding highlight, the Replay glyph in the caption row): this widget over it
// takes the pointer, the keyboard focus and the screen reader's press, reports its hover and
// press for the page to draw, and draws its focus ring. It paints nothing itself.
class OnboardingDemoControl : public PaintedControl {
    Q_OBJECT
public:
    OnboardingDemoControl(QAccessible::Role role, const QString& name, QWidget* parent = nullptr);

    // A tab's selected state, for assistive technologies.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The focus ring's shape around the control (control coordinates, outside it); none draws
    // no ring.
    void setFocusShape(std::function<QPainterPath(const QRectF&)> shape) { focusShape_ = std::move(shape); }

    QAccessible::Role accessibleRole() const override { return role_; }
    QAccessible::State accessibleState() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    std::optional<FocusRing> focusRing() const override;

private:
    QAccessible::Role role_;
    bool selected_ = false;
    std::function<QPainterPath(const QRectF&)> focusShape_;
};

} // namespace corvelle
