#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// A status dot: a circle of `color`, `size` across. While pulsing, every 1.8 s a ring starts at
// the dot's size at 0.9 opacity and grows to 2.4 times it while fading out (easing out); the
// ring reaches outside the dot, so the overflow layer draws it. The pulse starts over when the
// dot comes on screen and when pulsing changes; turned off, the ring vanishes at once. In
// snapshots the ring stands at its start, hidden behind the dot.
class SettingsStatusDot : public PaintedView {
    Q_OBJECT
public:
    SettingsStatusDot(ForegroundStyle color, bool pulsing, double size, QWidget* parent = nullptr);

    static constexpr double period = 1.8;
    // The ring's scale and opacity `elapsed` seconds into the pulse.
    struct Halo {
        double scale;
        double opacity;
    };
    static Halo halo(bool pulsing, double elapsed);

    void setColor(ForegroundStyle color);
    void setPulsing(bool pulsing);
    bool isPulsing() const { return pulsing_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    QRectF overflowRect(Clock::TimePoint now) const override;
    void paintOverflow(QPainter& painter, Clock::TimePoint now) override;
    void showEvent(QShowEvent* event) override;

private:
    void startPulse();
    QColor resolvedColor() const;
    double elapsed(Clock::TimePoint now) const;

    ForegroundStyle color_;
    bool pulsing_;
    double size_;
    Clock::TimePoint pulseStart_{};
};

} // namespace corvelle
