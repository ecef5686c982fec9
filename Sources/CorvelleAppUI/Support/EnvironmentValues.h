#pragma once

#include "CorvelleAppUI/Settings/SettingsPermissionsState.h"
#include "CorvellePlatform/Clock.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QColor>
#include <QEvent>
#include <QObject>
#include <optional>

class QWidget;

namespace corvelle {

// The values a window hands down its widget tree, as SwiftUI's environment does: each value
// holds for the widget that sets it (through its EnvironmentScope) and every widget under it,
// unless a scope further down sets it again. Views read them when they paint or lay out:
//
//   EnvironmentScope::on(window).setAppearance(Appearance::dark);     // the whole window
//   EnvironmentScope::on(page).setSettingsPageScrolls(false);         // one page
//   const EnvironmentValues values = EnvironmentValues::at(widget);   // what a view sees
//
// A value no scope sets has its default: appearance and reduce motion follow the installed
// platform's desktop settings, the clock is the platform's monotonic clock, the rest as below.
// Main thread only.
struct EnvironmentValues {
    Appearance appearance = Appearance::light;
    bool reduceMotion = false;
    // Settled frames for the snapshot renderer: every animation stands at its end and no view
    // starts timed work.
    bool snapshot = false;
    // The status rule's inputs in place of the live ones; only the snapshot renderer sets it.
    std::optional<SettingsPermissionsState> settingsPermissionsOverride;
    // False lays a settings page out at its full height without a scroll view.
    bool settingsPageScrolls = true;
    bool onboardingSnapshotMode = false;
    // The colour texts and symbols take unless they set their own (a settings page sets
    // Theme.ink); by default the platform's primary label colour.
    QColor foreground;
    // Never null in resolved values. It must outlive the widgets it is set for.
    Clock* clock = nullptr;

    // Whether interactive feedback animates (false in snapshots and under reduce motion).
    bool animates() const { return !snapshot && !reduceMotion; }
    // How animations run here: still in snapshots.
    MotionPolicy motion() const { return {reduceMotion, snapshot}; }

    // The values in force at `widget`.
    static EnvironmentValues at(const QWidget* widget);
};

// The values one widget sets for itself and the widgets under it. Setting a value that changes
// what widgets below see sends each of them (the widget included) a change event and schedules
// a repaint; views that lay out by a value handle the event (isChange()).
class EnvironmentScope : public QObject {
    Q_OBJECT
public:
    // The widget's scope, made on first use; it lives as long as the widget.
    static EnvironmentScope& on(QWidget* widget);
    // The widget's scope if it has one.
    static const EnvironmentScope* find(const QWidget* widget);

    void setAppearance(Appearance appearance);
    void setReduceMotion(bool reduceMotion);
    void setSnapshot(bool snapshot);
    void setSettingsPermissionsOverride(std::optional<SettingsPermissionsState> state);
    void setSettingsPageScrolls(bool scrolls);
    void setOnboardingSnapshotMode(bool snapshotMode);
    void setForeground(AdaptiveColor color);
    void setClock(Clock* clock);

    // The event type of a change.
    static QEvent::Type changeEventType();
    // A change of what a widget sees: a scope's change event, or the widget got a new parent
    // (which only the widget itself is told of).
    static bool isChange(const QEvent* event);

private:
    explicit EnvironmentScope(QWidget* widget);
    friend struct EnvironmentValues;
    template <class T> void assign(std::optional<T>& slot, T value);
    void notify();

    QWidget* widget_;
    std::optional<Appearance> appearance_;
    std::optional<bool> reduceMotion_;
    std::optional<bool> snapshot_;
    std::optional<std::optional<SettingsPermissionsState>> settingsPermissionsOverride_;
    std::optional<bool> settingsPageScrolls_;
    std::optional<bool> onboardingSnapshotMode_;
    std::optional<AdaptiveColor> foreground_;
    std::optional<Clock*> clock_;
};

} // namespace corvelle
