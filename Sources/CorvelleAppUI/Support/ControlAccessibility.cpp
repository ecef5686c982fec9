/*
 * Connects the painted views to Qt's accessibility framework. Once install has registered the
 * factory, Qt calls it for an object that needs an interface, and a PaintedView gets a
 * PaintedViewAccessible. That class keeps no copy of what it reports: it asks the view at every
 * query and falls back on, or adds to, what QAccessibleWidget says. Hiding is a property on the
 * widget, read when the state is asked for.
 */
#include "CorvelleAppUI/Support/ControlAccessibility.h"

#include "CorvelleAppUI/Support/OverflowLayer.h"
#include "CorvelleAppUI/Support/PaintedView.h"

namespace corvelle {

namespace {

// The overflow layer is drawing, not content.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // The casts go by type and not by className, so subclasses of PaintedView are covered without
    // being listed here.
    if (auto* view = qobject_cast<PaintedView*>(object))
        return new PaintedViewAccessible(view);
    if (auto* layer = qobject_cast<OverflowLayer*>(object))
        return new HiddenAccessible(layer);
    // A plain widget made a window (the settings and onboarding windows) is a frame to screen
    // readers, named by its title; Qt would present it as a nameless filler.
    if (className == QLatin1String("QWidget") && object && object->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(object);
        // isWindow() is also true of dialogs, popups and tooltips; the comparison with Qt::Window
        // leaves those to Qt.
        if (widget->isWindow() && widget->windowType() == Qt::Window)
            return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // Null means no interface from here, and Qt goes on to its other factories.
    return nullptr;
}

} // namespace

void ControlAccessibility::install() {
    // A static local is initialised once, so repeated calls don't register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

namespace {
constexpr const char* hiddenProperty = "corvelleAccessibilityHidden";
} // namespace

// Only records the mark and sends no accessibility event; it takes effect when the state is next
// read.
void ControlAccessibility::setHidden(QWidget* view, bool hidden) {
    view->setProperty(hiddenProperty, hidden);
}

bool ControlAccessibility::isHidden(const QWidget* view) {
    // One marked ancestor is enough, so children need no mark of their own. The walk stops before
    // the window, whose own mark is not read. An unset property counts as false.
    for (const QWidget* widget = view; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->property(hiddenProperty).toBool())
            return true;
    return false;
}

PaintedViewAccessible::PaintedViewAccessible(PaintedView* view)
    : QAccessibleWidget(view, view->accessibleRole()) {}

PaintedView* PaintedViewAccessible::view() const {
    // The cast holds because the constructor accepts nothing but a PaintedView.
    return static_cast<PaintedView*>(widget());
}

// Asked anew each time, since the role given to the base class in the constructor stays fixed
// while the view's may change.
QAccessible::Role PaintedViewAccessible::role() const {
    return view()->accessibleRole();
}

QString PaintedViewAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name:
        // A name set on the widget wins over the text the view gives for itself; the description
        // falls back on the tooltip in the same way.
        if (const QString name = view()->accessibleName(); !name.isEmpty())
            return name;
        return view()->accessibleText();
    case QAccessible::Description:
        if (const QString description = view()->accessibleDescription(); !description.isEmpty())
            return description;
        return view()->toolTip();
    case QAccessible::Value:
        return view()->accessibleValue();
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessible::State PaintedViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const QAccessible::State own = view()->accessibleState();
    // Flags are only added, so what Qt already reports stays set. They are copied one by one: a
    // flag that a view newly sets in accessibleState() has no effect until it gets a line here.
    state.checkable |= own.checkable;
    state.checked |= own.checked;
    state.pressed |= own.pressed;
    state.busy |= own.busy;
    state.expandable |= own.expandable;
    state.expanded |= own.expanded;
    state.collapsed |= own.collapsed;
    state.readOnly |= own.readOnly;
    state.selectable |= own.selectable;
    state.selected |= own.selected;
    state.invisible |= own.invisible || ControlAccessibility::isHidden(view());
    return state;
}

QStringList PaintedViewAccessible::actionNames() const {
    // The view's own actions first (the press of a button), then setting the focus.
    QStringList names = view()->accessibleActionNames();
    for (const QString& name : QAccessibleWidget::actionNames())
        if (!names.contains(name))
            names << name;
    return names;
}

void PaintedViewAccessible::doAction(const QString& name) {
    // Checks the view's list first, as actionNames does, so a name that both know runs the view's
    // action.
    if (view()->accessibleActionNames().contains(name))
        view()->doAccessibleAction(name);
    else
        QAccessibleWidget::doAction(name);
}

QStringList PaintedViewAccessible::keyBindingsForAction(const QString& name) const {
    if (const QStringList keys = view()->accessibleKeyBindings(name); !keys.isEmpty())
        return keys;
    return QAccessibleWidget::keyBindingsForAction(name);
}

} // namespace corvelle
