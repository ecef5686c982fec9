#pragma once

#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/ViewAccessibility.h"

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <optional>
#include <vector>

namespace corvelle {

// The base of every view of the kit that paints itself, from a control inside a window to a
// panel's root view: it paints as it looks at an instant of the environment's clock, repaints on
// its window's frames while it animates (FrameDriver), may draw outside its rectangle through the
// window's OverflowLayer, follows the environment's values, shows the tooltip of the part under
// the pointer, and describes itself and the parts it paints to assistive technologies
// (ViewAccessibility builds the QAccessibleInterface from the accessible...() functions). Main
// thread only.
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
    // What the view paints that assistive technologies see as its children, after its child
    // widgets: buttons, segments, texts. A view whose parts change calls announcePartsChange().
    virtual QList<AccessiblePart> accessibleParts() const { return {}; }
    // The tooltip of what lies under the pointer; none leaves it to the widget's own tooltip.
    virtual QString toolTipAt(QPointF point) const {
        (void)point;
        return {};
    }

    // Where the view may look different at `now` than at `since`, the instant it was last shown
    // whole at; its frames repaint only that. Changes that do not come from its running animations
    // (a new state) call update() as usual.
    virtual QRegion changedRegion(Clock::TimePoint since, Clock::TimePoint now) const {
        (void)since;
        (void)now;
        return rect();
    }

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
    void announcePartsChange();

    // Repaints on the window's frames while the view is shown and animating; they stop once it
    // is still. Painting does it too; a view calls it after starting an animation it has not
    // painted yet.
    void keepTicking();
    // Repaints `region` for a change of state that touches only some parts, and with it what the
    // running animations changed since the view was last shown, so that the view shows one
    // instant throughout; the whole view when it has not been shown whole since.
    void updateParts(const QRegion& region);
    // The whole pixels around `areas` (view coordinates), with one more for antialiased edges,
    // inside the view: a changedRegion() of parts that change in place.
    QRegion regionAround(const std::vector<QRectF>& areas) const;

    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void followFrames();
    // One frame of the view's animations: repaints what they change; false once they are still.
    bool frame();
    // Repaints, as shown at `at`, `region` and what changed since the view was last shown (the
    // whole view when it has not been shown whole since).
    void repaintAt(Clock::TimePoint at, const QRegion& region);

    bool overflowDirty_ = false;
    bool hasOverflow_ = false;
    bool wasAnimating_ = false;
    bool showsPartTip_ = false;
    // The instant the whole view shows, when it shows one; and the instant of a frame whose
    // repaint is pending. A frame that repaints part of the view paints it at the frame's instant,
    // so that what it leaves and what it repaints show the same instant.
    std::optional<Clock::TimePoint> shownAt_;
    std::optional<Clock::TimePoint> frameAt_;
};

} // namespace corvelle
