#pragma once

#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QImage>
#include <QList>
#include <QRegion>
#include <functional>
#include <optional>

namespace corvelle {

// A panel's root view: a painted view that draws itself as it looks at an instant of the
// injected clock. On screen it paints the present instant and asks for frames only while
// something moves; off screen it renders any instant into an image. It is transparent, tracks
// the pointer and never takes the keyboard focus. Its panel takes the pointer only within its
// input region and, where translucency is not blended, shows only its drawn region; both are
// asked for the panel's size, which the view takes on once it is laid out (a hidden panel
// resizes its content later).
class AnimatedRootView : public PaintedView {
    Q_OBJECT
public:
    ~AnimatedRootView() override;

    // The appearance, snapshot flag and translucency the panel is drawn for; it lays itself out
    // again when they change.
    void setEnvironment(const EnvironmentValues& environment);

    // Draws the view as it looks at that instant.
    virtual void paintAt(QPainter& painter, Clock::TimePoint now) = 0;
    bool isAnimating(Clock::TimePoint now) const override = 0;
    // A kept picture that paintAt(painter, now) starts with, drawn pixel for pixel at the painter's
    // `scale` onto clear pixels at an opacity of 1, its top left at `at`; none when it starts
    // otherwise.
    struct Underlay {
        const QImage* image;
        QPointF at;
    };
    virtual std::optional<Underlay> underlay(Clock::TimePoint now, double scale) {
        (void)now;
        (void)scale;
        return std::nullopt;
    }
    // paintAt() without that picture, for a painter whose pixels show it already.
    virtual void paintOverUnderlay(QPainter& painter, Clock::TimePoint now) { paintAt(painter, now); }
    // Renders the whole view into an image of its size at the scale.
    QImage render(Clock::TimePoint now, double scale);
    // The part of a view of `size` that takes the pointer.
    virtual QRegion inputRegion(QSize size) const = 0;
    // The whole points a view of `size` draws on at that instant.
    virtual QRegion drawnRegion(QSize size, Clock::TimePoint now) const = 0;
    // Whether pictures the view's next frames blend are still being made, in turns of the event
    // loop to come.
    virtual bool isPreparing() const { return false; }
    // While set, that work is made a few milliseconds a turn, none in the turn of the change: for a
    // view about to be shown or closed, which nothing draws meanwhile.
    virtual void setPreparesInParts(bool inParts) { (void)inParts; }
    // A model change that work in parts left to a later turn is shown now: the view is about to
    // be drawn.
    virtual void applyPendingChange() {}
    // Where translucency is not blended: the drawn region of the frame last painted on screen,
    // which is what the window's pixels hold; none before the first frame since it was shown.
    const std::optional<QRegion>& paintedRegion() const { return painted_; }

    // What assistive technologies see: a group (unless a view says otherwise) named by the
    // accessible name, with its press action and its painted parts (accessibleParts()).
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    virtual std::function<void()> accessiblePress() const { return {}; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString& name) override;

signals:
    // The input region or the drawn region may have changed.
    void shapeChanged();
    // What isPreparing() waited for is made.
    void prepared();

protected:
    AnimatedRootView(Clock& clock, QWidget* parent);

    void paint(QPainter& painter, Clock::TimePoint now) final;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // After a change of the model: new regions, a new frame (of `parts` alone, when the change
    // touched only those), and what assistive technologies see.
    void changed(const std::optional<QRegion>& parts = std::nullopt);

    Clock& clock_;
    // What the view is drawn for, as its environment has it.
    EnvironmentValues environment_;

private:
    std::optional<QRegion> painted_;
};

} // namespace corvelle
