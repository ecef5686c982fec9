/*
 * Resolves the values in force at a widget by walking up its parents, and tells the widgets below
 * a scope when one of its values changes. A scope is a child object of the widget it belongs to,
 * so each step up searches that widget's direct children. A setter that changes its slot sends the
 * change event down the tree, at once or when the outermost batch ends. Resolving also subscribes
 * to the desktop's appearance service, whose changes reach the top-level windows by the same
 * event.
 */
#include "CorvelleUIKit/Environment.h"

#include "CorvellePlatform/Platform.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace corvelle {

namespace {

// Sends the change to the widget and every widget under it. A widget may rebuild itself on the
// news (a page dropping its scroll view), so those deleted meanwhile are skipped.
void tellWidgetTree(QWidget* root) {
    // The list is complete before the first event goes out, since a handler may add or delete
    // children while the loop runs. Widgets created meanwhile are not told.
    std::vector<QPointer<QWidget>> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>())
        widgets.emplace_back(child);
    for (const QPointer<QWidget>& widget : widgets) {
        if (!widget)
            continue;
        QEvent event(EnvironmentScope::changeEventType());
        QCoreApplication::sendEvent(widget, &event);
        // Tested again because the handler may have deleted the very widget it ran for.
        if (widget)
            widget->update();
    }
}

// Tells every window that the desktop's appearance changed, so views that take it by default
// follow. Watches the installed platform's service; tests install others, so it is checked again
// whenever values are resolved.
void followSystemAppearance(SystemAppearance* appearance) {
    // Null once the service is destroyed, so a new service at the same address is not mistaken for
    // one already connected.
    static QPointer<SystemAppearance> watched;
    if (watched == appearance)
        return;
    if (watched)
        QObject::disconnect(watched, nullptr, qApp, nullptr);
    watched = appearance;
    if (!appearance || !qApp)
        return;
    auto tellEveryWindow = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            tellWidgetTree(window);
    };
    // With qApp as the context object both connections end with the application, and the
    // disconnect above can find them by receiver.
    QObject::connect(appearance, &SystemAppearance::colorSchemeChanged, qApp, tellEveryWindow);
    QObject::connect(appearance, &SystemAppearance::displayOptionsChanged, qApp, tellEveryWindow);
}

} // namespace

EnvironmentValues EnvironmentValues::at(const QWidget* widget) {
    // Empty means that no scope met so far sets the value, which differs from a scope setting it
    // to the default.
    std::optional<Appearance> appearance;
    std::optional<bool> reduceMotion, snapshot, translucent;
    std::optional<AdaptiveColor> foreground;
    std::optional<Clock*> clock;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const EnvironmentScope* scope = EnvironmentScope::find(w);
        if (!scope)
            continue;
        // The nearest scope that sets a value wins.
        auto take = [](auto& slot, const auto& value) {
            // Both tests ask whether an optional holds something, not what it holds: a scope that
            // sets false stops a true further up.
            if (!slot && value)
                slot = value;
        };
        take(appearance, scope->appearance_);
        take(reduceMotion, scope->reduceMotion_);
        take(snapshot, scope->snapshot_);
        take(translucent, scope->translucent_);
        take(foreground, scope->foreground_);
        take(clock, scope->clock_);
    }

    EnvironmentValues values;
    const Platform& platform = Platform::current();
    followSystemAppearance(platform.appearance.get());
    const bool systemDark = platform.appearance && platform.appearance->prefersDark();
    values.appearance = appearance.value_or(systemDark ? Appearance::dark : Appearance::light);
    values.reduceMotion = reduceMotion.value_or(platform.appearance && platform.appearance->reduceMotion());
    values.snapshot = snapshot.value_or(false);
    values.translucent = translucent.value_or(true);
    // Resolved with the appearance found for this widget, not for the one whose scope holds the
    // colour: a colour set on a light window is resolved as dark under a child that sets dark.
    values.foreground =
        foreground ? foreground->resolved(values.appearance) : primaryLabel(values.appearance);
    // A scope that sets a null clock still hides the clocks set above it, and the platform's is
    // taken.
    values.clock = clock.value_or(nullptr);
    if (!values.clock)
        values.clock = platform.monotonic.get();
    return values;
}

QColor EnvironmentValues::primaryLabel(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.85f)
                                          : QColor::fromRgbF(0, 0, 0, 0.85f);
}

EnvironmentScope::EnvironmentScope(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QStringLiteral("EnvironmentScope"));
}

EnvironmentScope& EnvironmentScope::on(QWidget* widget) {
    // Direct children only: a recursive search could return the scope of a widget further down.
    if (auto* found = widget->findChild<EnvironmentScope*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new EnvironmentScope(widget);
}

const EnvironmentScope* EnvironmentScope::find(const QWidget* widget) {
    return widget->findChild<EnvironmentScope*>(QString(), Qt::FindDirectChildrenOnly);
}

// Compares with this scope's own slot, not with what widgets see: a first setSnapshot(false) fills
// an empty slot and notifies, a second one does nothing.
template <class T> void EnvironmentScope::assign(std::optional<T>& slot, T value) {
    if (slot == value)
        return;
    slot = std::move(value);
    // After the slot is written, because handlers run inside this call and resolve the values
    // again.
    notify();
}

void EnvironmentScope::setAppearance(Appearance appearance) {
    assign(appearance_, appearance);
}
void EnvironmentScope::setReduceMotion(bool reduceMotion) {
    assign(reduceMotion_, reduceMotion);
}
void EnvironmentScope::setSnapshot(bool snapshot) {
    assign(snapshot_, snapshot);
}
void EnvironmentScope::setTranslucent(bool translucent) {
    assign(translucent_, translucent);
}
void EnvironmentScope::setForeground(AdaptiveColor color) {
    assign(foreground_, std::move(color));
}
void EnvironmentScope::setClock(Clock* clock) {
    assign(clock_, clock);
}

QEvent::Type EnvironmentScope::changeEventType() {
    // Registered once and kept, as each registration would give another number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool EnvironmentScope::isChange(const QEvent* event) {
    return event->type() == changeEventType() || event->type() == QEvent::ParentChange;
}

void EnvironmentScope::batch(const std::function<void(EnvironmentScope&)>& changes) {
    // A count, so that batches nest: with one inside another it goes 1, 2, 1, 0, and the events go
    // out at 0 if anything changed.
    ++batching_;
    changes(*this);
    if (--batching_ == 0 && changedInBatch_) {
        // Cleared before the events go out: a handler that batches on this scope, even without a
        // change, would otherwise send them again.
        changedInBatch_ = false;
        tellWidgetTree(widget_);
    }
}

const std::any* EnvironmentScope::value(const void* key) const {
    const auto found = features_.find(key);
    return found == features_.end() ? nullptr : &found->second;
}

void EnvironmentScope::notify() {
    if (batching_ > 0)
        changedInBatch_ = true;
    else
        tellWidgetTree(widget_);
}

} // namespace corvelle
