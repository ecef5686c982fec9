#pragma once

#include "CorvelleOverlay/OverlayAccessibility.h"
#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleUIKit/Motion.h"

#include <QImage>
#include <QList>
#include <QRegion>
#include <QWidget>

namespace corvelle {

// A panel's root view that draws itself as it looks at an instant of the injected clock. On
// screen it paints the present instant and asks for frames only while something moves; off
// screen it renders any instant into an image. It is transparent, tracks the pointer and never
// takes the keyboard focus. Its panel takes the pointer only within its input region and, where
// translucency is not blended, shows only its drawn region; both are asked for the panel's size,
// which the view takes on once it is laid out (a hidden panel resizes its content later).
class AnimatedRootView : public QWidget {
    Q_OBJECT
public:
    ~AnimatedRootView() override;

    const ViewEnvironment& environment() const { return environment_; }
    void setEnvironment(const ViewEnvironment& environment);

    // Draws the view as it looks at that instant.
    virtual void paintAt(QPainter& painter, Clock::TimePoint now) = 0;
    virtual bool isAnimating(Clock::TimePoint now) const = 0;
    // Renders the whole view into an image of its size at the scale.
    QImage render(Clock::TimePoint now, double scale);
    // The part of a view of `size` that takes the pointer.
    virtual QRegion inputRegion(QSize size) const = 0;
    // The whole points a view of `size` draws on at that instant.
    virtual QRegion drawnRegion(QSize size, Clock::TimePoint now) const = 0;

    // What assistive technologies see: the view's role (a group unless a view says otherwise),
    // its name (the accessible name), its action and its painted parts.
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Grouping; }
    virtual std::function<void()> accessiblePress() const { return {}; }
    virtual QList<AccessiblePart> accessibleParts() const { return {}; }
    // The tooltip of the part under the pointer; none by default.
    virtual QString toolTipAt(QPointF) const { return {}; }

signals:
    // The input region or the drawn region may have changed.
    void shapeChanged();

protected:
    AnimatedRootView(Clock& clock, QWidget* parent);

    // The environment changed; the view lays itself out again.
    virtual void environmentChanged() = 0;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Repaints on its window's frames while the view is shown and animating; they stop once it
    // is still.
    void keepTicking();
    // After a change of the model: new regions, a new frame, and what assistive technologies see.
    void changed();

    Clock& clock_;
    ViewEnvironment environment_;
};

} // namespace corvelle
