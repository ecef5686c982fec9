#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Motion.h"

#include <QColor>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

namespace corvelle {

// A value a feature hands down its own widgets through the environment's scopes, next to the
// kit's values: declared once, as a namespace-scope variable (its address is its identity), with
// the value that holds where no scope sets it.
//
//   inline const EnvironmentKey<bool> pageScrolls{true};
//   EnvironmentScope::on(page).set(pageScrolls, false);
//   const bool scrolls = EnvironmentValues::at(widget, pageScrolls);
template <class T> struct EnvironmentKey { T defaultValue; };

// The values a window hands down its widget tree (appearance, motion, fonts): each value
// holds for the widget that sets it (through its EnvironmentScope) and every widget under it,
// unless a scope further down sets it again. Views read them when they paint or lay out:
//
//   EnvironmentScope::on(window).setAppearance(Appearance::dark);     // the whole window
//   const EnvironmentValues values = EnvironmentValues::at(widget);   // what a view sees
//
// A value no scope sets has its default: appearance and reduce motion follow the installed
// platform's desktop settings, the clock is the platform's monotonic clock, the rest as below.
// Main thread only.
struct EnvironmentValues {
    Appearance appearance = Appearance::light;
    // Settled frames for the snapshot renderer: every animation stands at its end, no view
    // starts timed work, and opaque fills stand in for translucent materials.
    bool snapshot = false;
    // Whether translucent pixels reach the screen blended (a compositing manager runs). Without
    // blending a window's views paint every pixel of its drawn region opaque and leave out
    // shadows and glows: the window shows nothing else.
    bool translucent = true;
    bool reduceMotion = false;
    // The colour texts and symbols take unless they set their own (a settings page sets
    // Theme.ink); by default the platform's primary label colour.
    QColor foreground = {};
    // Never null in resolved values. It must outlive the widgets it is set for.
    Clock* clock = nullptr;

    bool dark() const { return appearance == Appearance::dark; }
    // Whether interactive feedback animates (false in snapshots and under reduce motion).
    bool animates() const { return !snapshot && !reduceMotion; }
    // How animations run here: still in snapshots.
    MotionPolicy motion() const { return {reduceMotion, snapshot}; }
    bool operator==(const EnvironmentValues&) const = default;

    // The values in force at `widget`.
    static EnvironmentValues at(const QWidget* widget);
    // A feature's value in force at `widget`.
    template <class T> static T at(const QWidget* widget, const EnvironmentKey<T>& key);

    // The platform's primary label colour: black or white at 85%.
    static QColor primaryLabel(Appearance appearance);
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
    void setTranslucent(bool translucent);
    void setForeground(AdaptiveColor color);
    void setClock(Clock* clock);
    template <class T> void set(const EnvironmentKey<T>& key, std::type_identity_t<T> value);
    // Makes several changes at once: the widgets below hear of them once, afterwards.
    void batch(const std::function<void(EnvironmentScope&)>& changes);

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
    const std::any* value(const void* key) const;

    QWidget* widget_;
    std::optional<Appearance> appearance_;
    std::optional<bool> reduceMotion_;
    std::optional<bool> snapshot_;
    std::optional<bool> translucent_;
    std::optional<AdaptiveColor> foreground_;
    std::optional<Clock*> clock_;
    std::map<const void*, std::any> features_;
    int batching_ = 0;
    bool changedInBatch_ = false;
};

template <class T> T EnvironmentValues::at(const QWidget* widget, const EnvironmentKey<T>& key) {
    const std::any* found = nullptr;
    for (const QWidget* w = widget; w && !found; w = w->parentWidget())
        if (const EnvironmentScope* scope = EnvironmentScope::find(w))
            found = scope->value(&key);
    return found ? std::any_cast<const T&>(*found) : key.defaultValue;
}

template <class T> void EnvironmentScope::set(const EnvironmentKey<T>& key, std::type_identity_t<T> value) {
    std::any& slot = features_[&key];
    if (slot.has_value() && std::any_cast<const T&>(slot) == value)
        return;
    slot = std::move(value);
    notify();
}

} // namespace corvelle
