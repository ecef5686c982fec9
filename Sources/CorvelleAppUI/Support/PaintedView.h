#pragma once

#include "CorvelleAppUI/Support/EnvironmentValues.h"

#include <QAccessible>
#include <QRectF>
#include <QWidget>

namespace corvelle {

// The base of every view of the kit that paints itself: it paints as it looks at an instant of
// the environment's clock, repaints on its window's frames while it animates (FrameDriver),
// may draw outside its rectangle through the window's OverflowLayer, follows the environment's
// values, and describes itself to assistive technologies (ControlAccessibility builds the
// QAccessibleInterface from the accessible...() functions). Main thread only.
class PaintedView : public QWidget {
    Q_OBJECT
public:
    explicit PaintedView(QWidget* parent = nullptr);

    EnvironmentValues environment() const { return EnvironmentValues::at(this); }
    Clock::TimePoint now() const { return environment().clock->now(); }
    // Whether a state change animates now: only on screen (a value set before the view is shown
    // is simply there), and not in snapshots or under reduce motion.
    bool animatesChanges() const { return isVisible() && environment().animates(); }
    // How the view's animations run: the environment's reduce motion; still in snapshots and
    // while the view is not on screen.
    MotionPolicy motion() const {
        MotionPolicy policy = environment().motion();
        policy.still = policy.still || !isVisible();
        return policy;
    }

    // What assistive technologies are told. The name is the widget's accessible name when set,
    // else accessibleText(); the state adds to what QAccessibleWidget reads from the widget.
    virtual QAccessible::Role accessibleRole() const { return QAccessible::StaticText; }
    virtual QString accessibleText() const { return {}; }
    virtual QAccessible::State accessibleState() const { return {}; }
    virtual QStringList accessibleActionNames() const { return {}; }
    virtual void doAccessibleAction(const QString& name) { (void)name; }
    // The keys that run an action ("Ctrl+Q"), for the action's key binding.
    virtual QStringList accessibleKeyBindings(const QString& action) const {
        (void)action;
        return {};
    }
    // The text's characters, for a view that shows one (StaticText); empty otherwise.
    virtual QString accessibleValue() const { return {}; }

    // Paints what the view draws outside its rectangle, in view coordinates (OverflowLayer).
    void paintOverflowNow(QPainter& painter) { paintOverflow(painter, now()); }

protected:
    // Paints the whole view as it looks at `now`; the painter is antialiased.
    virtual void paint(QPainter& painter, Clock::TimePoint now) = 0;
    virtual bool isAnimating(Clock::TimePoint now) const {
        (void)now;
        return false;
    }
    // What the view draws outside its rectangle at `now` (view coordinates; empty for nothing)
    // and the drawing itself.
    virtual QRectF overflowRect(Clock::TimePoint now) const {
        (void)now;
        return {};
    }
    virtual void paintOverflow(QPainter& painter, Clock::TimePoint now) {
        (void)painter;
        (void)now;
    }
    // What the view draws outside changed without the view's own animation (a new state).
    void overflowChanged() {
        overflowDirty_ = true;
        update();
    }
    // A value of the environment the view sees changed.
    virtual void environmentChanged() {}

    // Tells assistive technologies of a change.
    void announceNameChange();
    void announceStateChange(const QAccessible::State& changed);

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool overflowDirty_ = false;
    bool hasOverflow_ = false;
    bool wasAnimating_ = false;
};

} // namespace corvelle
