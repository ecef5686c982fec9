#pragma once

#include "CorvelleAppUI/Support/ControlSize.h"
#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// The platform's small indeterminate progress indicator: spokes whose brightness turns around
// the centre. In snapshots it stands still. Assistive technologies see a
// busy progress indicator.
class ActivitySpinner : public PaintedView {
    Q_OBJECT
public:
    explicit ActivitySpinner(ControlSize size = ControlSize::small, QWidget* parent = nullptr);

    // The side of the square it takes.
    static double side(ControlSize size);
    // Which spoke is brightest at `now`: one step every 0.1 s, eight spokes a turn; 0 when still.
    static int step(Clock::TimePoint now, bool animates);
    // Draws the spinner in the middle of `rect` (its shorter side is the spinner's side).
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color, int step);

    void setForeground(ForegroundStyle foreground);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QAccessible::State accessibleState() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;

private:
    ControlSize size_;
    ForegroundStyle foreground_ = ForegroundStyle::secondary();
};

} // namespace corvelle
