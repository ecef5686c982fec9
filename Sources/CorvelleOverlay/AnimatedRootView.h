#pragma once

#include "CorvelleOverlay/OverlayMotion.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>

namespace corvelle {

// A panel's root view that draws itself as it looks at an instant of the injected clock. On
// screen it paints the present instant and asks for frames only while something moves; off
// screen it renders any instant into an image. It is transparent, tracks the pointer and never
// takes the keyboard focus; its panel takes the pointer only within its input region.
class AnimatedRootView : public QWidget {
    Q_OBJECT
public:
    ~AnimatedRootView() override;

    // Draws the view as it looks at that instant.
    virtual void paintAt(QPainter& painter, Clock::TimePoint now) = 0;
    virtual bool isAnimating(Clock::TimePoint now) const = 0;
    // Renders the whole view into an image of its size at the scale.
    QImage render(Clock::TimePoint now, double scale);
    // The part of the view that takes the pointer.
    virtual QRegion inputRegion() const = 0;

signals:
    void inputRegionChanged();

protected:
    AnimatedRootView(Clock& clock, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    // Runs frames while the view is shown and animating; they stop once it is still.
    void keepTicking();

    Clock& clock_;

private:
    std::unique_ptr<FrameTicker> ticker_;
};

} // namespace corvelle
