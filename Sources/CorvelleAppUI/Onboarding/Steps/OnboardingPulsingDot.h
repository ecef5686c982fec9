#pragma once

#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// A status dot with a halo that grows and fades again and again (ease-out over 1.4 s, from a
// 0.8 scale at full opacity to 1.6 and nothing): a 20 × 20 frame with a 10-point dot, centred in
// a 32 × 32 view so that the grown halo is not cut off. Under reduce motion the halo rests;
// snapshots show the frame of the moment.
class OnboardingPulsingDot : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingPulsingDot(AdaptiveColor color, QWidget* parent = nullptr);

    // The halo's scale and opacity at that instant.
    std::pair<double, double> halo(Clock::TimePoint now) const;

    QSize sizeHint() const override { return {side, side}; }
    static constexpr int side = 32;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void showEvent(QShowEvent* event) override;

private:
    AdaptiveColor color_;
    std::optional<Clock::TimePoint> started_;
};

} // namespace corvelle
