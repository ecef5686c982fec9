/*
 * Answers Qt's accessibility queries for the kit's widgets and for the pieces that a PaintedView
 * draws without giving them widgets. Qt calls factory() for an object; for a PaintedView it gets a
 * PaintedViewAccessible, which makes a PartAccessible for a painted part when one is first needed
 * and keeps only its id, while Qt's cache holds the object. A part is identified by its key, and a
 * query on it asks the view for its current list and remembers what it found.
 * ViewAccessibility::update() compares that list with the one last reported, or with what was
 * remembered, and sends the differences as events, so it has to run after a view's parts change.
 * Hidden and window marks are dynamic properties on the widgets themselves.
 */
#include "CorvelleUIKit/ViewAccessibility.h"

#include "CorvelleUIKit/OverflowLayer.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QPointer>
#include <QWindow>
#include <algorithm>

namespace corvelle {

// Role, enabled and press keep their defaults, so a label is static text that offers no action.
AccessiblePart AccessiblePart::label(int key, QString name, QRectF rect, QString description, QString text) {
    AccessiblePart part;
    part.key = key;
    part.name = std::move(name);
    part.rect = rect;
    part.description = std::move(description);
    part.text = std::move(text);
    return part;
}

AccessiblePart AccessiblePart::button(int key, QString name, QString description, QRectF rect, bool enabled,
                                      std::function<void()> press, std::optional<bool> checked) {
    AccessiblePart part;
    part.key = key;
    part.role = QAccessible::Button;
    part.name = std::move(name);
    part.description = std::move(description);
    part.rect = rect;
    part.enabled = enabled;
    part.press = std::move(press);
    // Left empty, the part is not checkable at all; false means checkable but not checked.
    part.checked = checked;
    return part;
}

// Leaves out rect and press: the rectangle is read afresh at each query, and a std::function
// cannot be compared. A part that only moves therefore causes no event.
bool AccessiblePart::sameAs(const AccessiblePart& other) const {
    return key == other.key && role == other.role && name == other.name && description == other.description &&
           text == other.text && enabled == other.enabled && checked == other.checked;
}

namespace {

constexpr const char* hiddenProperty = "corvelleAccessibilityHidden";
constexpr const char* windowProperty = "corvelleAccessibleWindow";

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

// The result points into the given list, so it is valid only while that list lives unchanged;
// callers copy the part or keep the list.
const AccessiblePart* find(const QList<AccessiblePart>& parts, int key) {
    const auto found =
        std::find_if(parts.begin(), parts.end(), [key](const auto& p) { return p.key == key; });
    return found == parts.end() ? nullptr : &*found;
}

// One painted part. It has no object of its own: its view's interface creates it, registers it
// with Qt's cache and deletes it. Every answer is read from the view as it is now.
class PartAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface {
public:
    PartAccessible(PaintedView* view, int key) : view_(view), key_(key) {}

    // The part as it was when last read, if it ever was.
    const std::optional<AccessiblePart>& seen() const { return seen_; }
    // The view no longer paints the part: from now on it answers as it was when last read, so
    // that its removal can be announced with an object that still answers. False when it was
    // never read.
    bool retire() {
        // Freezes the last read state. Once retired_ is set, current() returns it without asking
        // the view, which would no longer list the part.
        retired_ = seen_;
        return retired_.has_value();
    }

    // Empty when the view is gone or no longer lists the key. Each call builds the view's whole
    // part list, so the methods below call it once and work on the copy.
    std::optional<AccessiblePart> current() const {
        if (retired_)
            return retired_;
        if (!view_)
            return std::nullopt;
        const QList<AccessiblePart> parts = view_->accessibleParts();
        const AccessiblePart* part = find(parts, key_);
        if (!part)
            return std::nullopt;
        // Remembered so that reportParts() can tell what a reader already knows, and so that
        // retire() has something to freeze.
        seen_ = *part;
        return seen_;
    }

    bool isValid() const override { return current().has_value(); }
    QObject* object() const override { return nullptr; }
    // Null as well while the view's top-level widget has no native window yet.
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        const auto part = current();
        if (!part)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return part->name;
        case QAccessible::Description:
            return part->description;
        case QAccessible::Value:
            return part->text;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto part = current();
        if (!part)
            return {};
        if (!view_)
            return {};
        // Rounds outwards to whole pixels, so the painted area is covered: x 10.4 with width 20.2
        // spans 10.4 to 30.6 and becomes 10 to 31, width 21.
        const QRect local = part->rect.toAlignedRect();
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        const auto part = current();
        return part ? part->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto part = current();
        if (!part) {
            state.invalid = true;
            return state;
        }
        // The view is checked even though a part was found, because a retired part still answers
        // after its view is gone.
        state.invisible = !view_ || !view_->isVisible();
        state.disabled = !part->enabled;
        if (part->checked) {
            state.checkable = true;
            state.checked = *part->checked;
        }
        // The same condition under which interface_cast() hands out the text interface, so the
        // flags and the interface agree.
        if (!part->text.isEmpty()) {
            state.readOnly = true;
            state.multiLine = true;
        }
        return state;
    }
    // The casts to the exact base matter: each base class sits at its own address inside the
    // object, and the void pointer carries no type to correct it later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        const auto part = current();
        if (!part)
            return nullptr;
        if (type == QAccessible::ActionInterface && part->press)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && !part->text.isEmpty())
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // Action.
    QStringList actionNames() const override {
        const auto part = current();
        return part && part->press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        const auto part = current();
        // The press is run from the local copy. It may change the view's parts and lead
        // reportParts() to delete this object, so nothing here may touch a member after the call.
        if (part && part->press && part->enabled && name == pressAction())
            part->press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Text: read-only, without selection or caret.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // A negative end means the end of the text. For "Hello", (1, -1) gives "ello", (3, 1) gives an
    // empty string because end is raised to start, and (9, 12) is empty because both become 5.
    // Start is clamped first, since it is the lower bound for end.
    QString text(int start, int end) const override {
        const QString all = text(QAccessible::Value);
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // Counts UTF-16 units, the same units in which text(start, end) takes its offsets.
    int characterCount() const override { return int(text(QAccessible::Value).size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports the whole text as a single run without attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    // Becomes null when the view is destroyed, as the interface may outlive it in Qt's cache.
    QPointer<PaintedView> view_;
    int key_;
    // Mutable because the const queries refresh it through current().
    mutable std::optional<AccessiblePart> seen_;
    std::optional<AccessiblePart> retired_;
};

// Returning null lets Qt go on to other factories and then to the object's base classes. The order
// counts: a PaintedView that is itself a window still gets its own interface, not the plain frame
// below.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (auto* view = qobject_cast<PaintedView*>(object))
        return new PaintedViewAccessible(view);
    // Needs an interface of its own, because null would make Qt fall back to its default one and
    // the layer would appear in the tree.
    if (auto* layer = qobject_cast<OverflowLayer*>(object))
        return new HiddenAccessible(layer);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Both conditions are needed: a marked widget that is embedded in another is not presented as
    // a window.
    if (widget->isWindow() && widget->property(windowProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    // A plain widget made a window (the settings and onboarding windows) is a frame to screen
    // readers, named by its title; Qt would present it as a nameless filler.
    if (className == QLatin1String("QWidget") && widget->isWindow() && widget->windowType() == Qt::Window)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void ViewAccessibility::install() {
    // The initializer of a local static runs once, so later calls do nothing and the factory is
    // not registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void ViewAccessibility::setHidden(QWidget* view, bool hidden) {
    view->setProperty(hiddenProperty, hidden);
}

// Walks up from the view and stops before the window, so hiding a container hides what is inside
// it, while a mark on the window itself has no effect. A property never set reads as false.
bool ViewAccessibility::isHidden(const QWidget* view) {
    for (const QWidget* widget = view; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->property(hiddenProperty).toBool())
            return true;
    return false;
}

// Call it before anything asks for the widget's interface: Qt caches the first one made for an
// object, and a mark set later would not replace it.
void ViewAccessibility::presentAsWindow(QWidget* window) {
    install();
    window->setProperty(windowProperty, true);
}

void ViewAccessibility::update(PaintedView* view) {
    // While nothing listens the last report stays as it was, so the first update after a reader
    // starts covers the changes made in between.
    if (!QAccessible::isActive())
        return;
    if (auto* iface = dynamic_cast<PaintedViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
        iface->reportParts();
}

PaintedViewAccessible::PaintedViewAccessible(PaintedView* view)
    : QAccessibleWidget(view, view->accessibleRole()) {}

// The cast holds because factory() makes this class only for a PaintedView. The result is null
// once the widget is gone, which is why parts() and childAt() check isValid() first.
PaintedView* PaintedViewAccessible::view() const {
    return static_cast<PaintedView*>(widget());
}

// Asked anew each time, so a view may change its role after the one passed to the constructor.
QAccessible::Role PaintedViewAccessible::role() const {
    return view()->accessibleRole();
}

QString PaintedViewAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name:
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

// Flags are only added: the view can set one that Qt's widget state lacks, but cannot clear one
// that it has.
QAccessible::State PaintedViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const QAccessible::State own = view()->accessibleState();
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
    state.invisible |= own.invisible || ViewAccessibility::isHidden(view());
    return state;
}

QStringList PaintedViewAccessible::actionNames() const {
    // The view's own actions first (the press of a button), then setting the focus.
    QStringList names = view()->accessibleActionNames();
    // A name that the view already offers is listed once, and doAction() then gives it to the view
    // rather than to Qt's widget action.
    for (const QString& name : QAccessibleWidget::actionNames())
        if (!names.contains(name))
            names << name;
    return names;
}

void PaintedViewAccessible::doAction(const QString& name) {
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

// The parts have no QObject whose destruction would remove them from Qt's cache, so they are
// deleted here by id; otherwise they would stay registered after their view.
PaintedViewAccessible::~PaintedViewAccessible() {
    for (const auto& [key, id] : partIds_)
        QAccessible::deleteAccessibleInterface(id);
}

QList<AccessiblePart> PaintedViewAccessible::parts() const {
    return isValid() ? view()->accessibleParts() : QList<AccessiblePart>{};
}

int PaintedViewAccessible::childCount() const {
    return QAccessibleWidget::childCount() + int(parts().size());
}

// Indexes run through the child widgets first. With 2 widgets and 3 parts childCount() is 5, and
// child(3) becomes part index 1, the second part. A negative index goes to the base class.
QAccessibleInterface* PaintedViewAccessible::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    const QList<AccessiblePart> all = parts();
    index -= widgets;
    return index < all.size() ? part(all[index].key) : nullptr;
}

// Comparing pointers works because part() returns the same object for a key each time. The base
// search finds no painted part, as their object() is null.
int PaintedViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (const int index = QAccessibleWidget::indexOfChild(child); index >= 0)
        return index;
    const QList<AccessiblePart> all = parts();
    for (qsizetype k = 0; k < all.size(); ++k)
        if (part(all[k].key) == child)
            return QAccessibleWidget::childCount() + int(k);
    return -1;
}

// Takes screen coordinates. Parts are tried before child widgets, and where parts overlap the
// first in the view's list wins.
QAccessibleInterface* PaintedViewAccessible::childAt(int x, int y) const {
    if (!isValid())
        return nullptr;
    const QPointF local = view()->mapFromGlobal(QPoint(x, y));
    for (const AccessiblePart& p : parts())
        if (p.rect.contains(local))
            return part(p.key);
    return QAccessibleWidget::childAt(x, y);
}

// The caller gets a borrowed pointer: Qt's cache owns the object. The id is stored rather than the
// pointer, so each use looks the object up again.
QAccessibleInterface* PaintedViewAccessible::part(int key) const {
    if (const auto found = partIds_.find(key); found != partIds_.end())
        return QAccessible::accessibleInterface(found->second);
    auto* made = new PartAccessible(view(), key);
    partIds_[key] = QAccessible::registerAccessibleInterface(made);
    return made;
}

void PaintedViewAccessible::reportParts() {
    const QList<AccessiblePart> now = parts();
    // Parts that went first, each announced while its object still answers as it was last
    // read (a screen reader drops it, and its parent's child, from what it knows), then
    // forgotten.
    for (auto id = partIds_.begin(); id != partIds_.end();) {
        if (find(now, id->first)) {
            ++id;
            continue;
        }
        // An interface that was made but never read has no last state to answer with, so it is
        // deleted without an event.
        if (auto* gone = dynamic_cast<PartAccessible*>(QAccessible::accessibleInterface(id->second));
            gone && gone->retire()) {
            QAccessibleEvent destroyed(gone, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&destroyed);
        }
        // Only after the event has been sent, since the event refers to this object.
        QAccessible::deleteAccessibleInterface(id->second);
        id = partIds_.erase(id);
    }
    for (const AccessiblePart& p : now) {
        // What assistive technologies know of the part: what was reported, else what they read
        // of it before any report.
        const AccessiblePart* was = find(reported_, p.key);
        // A copy, not a pointer to the part's own record: a reader that queries the part during
        // the events below overwrites that record, and the comparisons would then see no
        // difference.
        std::optional<AccessiblePart> read;
        if (!was) {
            if (const auto id = partIds_.find(p.key); id != partIds_.end())
                if (auto* known = dynamic_cast<PartAccessible*>(QAccessible::accessibleInterface(id->second)))
                    read = known->seen();
            was = read ? &*read : nullptr;
        }
        if (was && was->sameAs(p))
            continue;
        QAccessibleInterface* iface = part(p.key);
        if (!was) {
            QAccessibleEvent created(iface, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
            continue;
        }
        if (was->name != p.name) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        if (was->description != p.description) {
            QAccessibleEvent event(iface, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
        if (was->enabled != p.enabled || was->checked != p.checked) {
            // Marks which flags differ, not their new values. For a part that goes from disabled
            // to enabled, changes.disabled is true, and the reader asks state() for the present
            // value.
            QAccessible::State changes;
            changes.disabled = was->enabled != p.enabled;
            changes.checked = was->checked != p.checked;
            QAccessibleStateChangeEvent event(iface, changes);
            QAccessible::updateAccessibility(&event);
        }
        if (was->text != p.text) {
            // Reported as a replacement of the whole text from offset 0, without working out which
            // characters differ.
            QAccessibleTextUpdateEvent event(iface, 0, was->text, p.text);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Has to come last, because was may point into the old list throughout the loop.
    reported_ = now;
}

} // namespace corvelle
