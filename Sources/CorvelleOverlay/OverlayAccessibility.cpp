/*
 * Exposes the painted parts of an AnimatedRootView to assistive technology through Qt's
 * accessibility interfaces. A factory gives each root view an interface whose children are made on
 * demand, one per part key. A child keeps just the view and its key and looks the part up again
 * for every answer, so a part that has left the view's list turns invalid instead of giving old
 * values. install() has to run before Qt builds a view's interface, or update() finds no root
 * interface to report on. update() compares the parts with those last reported and sends events
 * for the differences.
 */
#include "CorvelleOverlay/OverlayAccessibility.h"

#include "CorvelleOverlay/AnimatedRootView.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>

namespace corvelle {

// Role, enabled, press and checked stay at the struct's defaults. A non-empty text makes the part
// offer the text interface as well.
AccessiblePart AccessiblePart::label(int key, QString name, QRectF rect, QString description, QString text) {
    AccessiblePart part;
    part.key = key;
    part.name = std::move(name);
    part.rect = rect;
    part.description = std::move(description);
    part.text = std::move(text);
    return part;
}

// An empty `checked` makes a plain button; a value, even false, makes it checkable.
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
    part.checked = checked;
    return part;
}

// The rect and the press function are left out: rects are read live, so a part that merely moves
// during an animation sends no events, and std::function has no equality to compare.
bool AccessiblePart::sameAs(const AccessiblePart& other) const {
    return key == other.key && role == other.role && name == other.name && description == other.description &&
           text == other.text && enabled == other.enabled && checked == other.checked;
}

namespace {

// The pointer leads into the list passed in, so it lasts no longer than that list stays alive and
// unmodified. With duplicate keys the first part wins.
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
    PartAccessible(AnimatedRootView* view, int key) : view_(view), key_(key) {}

    // Returns a copy because the list it searches is a local one.
    std::optional<AccessiblePart> current() const {
        if (!view_)
            return std::nullopt;
        const QList<AccessiblePart> parts = view_->accessibleParts();
        const AccessiblePart* part = find(parts, key_);
        return part ? std::optional<AccessiblePart>(*part) : std::nullopt;
    }

    bool isValid() const override { return current().has_value(); }
    QObject* object() const override { return nullptr; }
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
        // Rounds outwards so that the whole part is covered: x from 10.4 to 15.6 becomes 10 to 16,
        // a width of 6.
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
        // Visibility is the view's; a part that isn't painted should simply be absent from the
        // list.
        state.invisible = !view_->isVisible();
        state.disabled = !part->enabled;
        if (part->checked) {
            state.checkable = true;
            state.checked = *part->checked;
        }
        if (!part->text.isEmpty()) {
            state.readOnly = true;
            state.multiLine = true;
        }
        return state;
    }
    // What the part offers follows its present content, so the answer can change between calls.
    // The casts matter: the result is a void pointer, and each base class sits at its own address
    // within this object.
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
    // A disabled part still lists its action but ignores it here. The part is a copy, so its press
    // function stays alive even if the call changes the view's parts.
    void doAction(const QString& name) override {
        const auto part = current();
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
    QString text(int start, int end) const override {
        const QString all = text(QAccessible::Value);
        // Start is clamped first because it is the lower bound for end. With 10 characters, (4,
        // -1) gives the last six, while (4, 2) raises end to 4 and gives an empty text.
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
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
    // Becomes null when the view is destroyed, after which current() finds nothing and the answers
    // are empty.
    QPointer<AnimatedRootView> view_;
    int key_;
};

// A root view: its role, its action, and its parts as children.
class RootViewAccessible final : public QAccessibleWidget {
public:
    explicit RootViewAccessible(AnimatedRootView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    // The parts have no QObject whose destruction would make Qt drop their interfaces, so they are
    // removed by id along with the root.
    ~RootViewAccessible() override {
        for (const auto& [key, id] : parts_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cast relies on the constructor accepting nothing but an AnimatedRootView. Check
    // isValid() first, as the widget may be gone.
    AnimatedRootView* view() const { return static_cast<AnimatedRootView*>(widget()); }
    QList<AccessiblePart> parts() const {
        return isValid() ? view()->accessibleParts() : QList<AccessiblePart>{};
    }

    QAccessible::Role role() const override {
        return isValid() ? view()->accessibleRole() : QAccessible::NoRole;
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<AccessiblePart> all = parts();
        return index >= 0 && index < all.size() ? part(all[index].key) : nullptr;
    }
    // Comparing pointers works because part() returns the same interface for a key each time.
    // Parts not asked for before are created along the way.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QList<AccessiblePart> all = parts();
        for (qsizetype k = 0; k < all.size(); ++k)
            if (part(all[k].key) == child)
                return int(k);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid())
            return nullptr;
        // The caller passes screen coordinates, while part rects are in the view's. Where parts
        // overlap, the first in the list wins.
        const QPointF local = view()->mapFromGlobal(QPoint(x, y));
        for (const AccessiblePart& p : parts())
            if (p.rect.contains(local))
                return part(p.key);
        return nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && view()->accessiblePress() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (!isValid() || name != pressAction())
            return;
        if (const auto press = view()->accessiblePress())
            press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The part's interface, made and registered on first use.
    QAccessibleInterface* part(int key) const {
        if (const auto found = parts_.find(key); found != parts_.end())
            return QAccessible::accessibleInterface(found->second);
        auto* made = new PartAccessible(view(), key);
        // Registering hands the interface to Qt's cache, so it must be removed through its id and
        // not with delete.
        parts_[key] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    // Events for what changed since the last report.
    void report() {
        const QList<AccessiblePart> now = parts();
        for (const AccessiblePart& p : now) {
            // On the first report nothing has been recorded yet, so each part counts as created.
            const AccessiblePart* was = find(reported_, p.key);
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
                // The flags say which states changed, not their new values: enabling a part also
                // sets `disabled` here. Listeners read the new value from state().
                QAccessible::State changes;
                changes.disabled = was->enabled != p.enabled;
                changes.checked = was->checked != p.checked;
                QAccessibleStateChangeEvent event(iface, changes);
                QAccessible::updateAccessibility(&event);
            }
            if (was->text != p.text) {
                // Sent as a replacement of the entire old text from position 0, not as a minimal
                // difference.
                QAccessibleTextUpdateEvent event(iface, 0, was->text, p.text);
                QAccessible::updateAccessibility(&event);
            }
        }
        // Replaced only after the loop, since `was` points into the old list.
        reported_ = now;
    }

private:
    // Mutable because const lookups such as child() create entries. Entries outlive their part's
    // presence in the list, so a key that comes back gets its earlier interface again.
    mutable std::map<int, QAccessible::Id> parts_;
    QList<AccessiblePart> reported_;
};

QAccessibleInterface* rootViewFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<AnimatedRootView*>(object))
        return new RootViewAccessible(view);
    // Null tells Qt that this factory doesn't handle the object, leaving it to others.
    return nullptr;
}

} // namespace

namespace OverlayAccessibility {

void install() {
    // The static initialiser runs once, so repeated calls don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(rootViewFactory);
        return true;
    }();
    (void)installed;
}

void update(QWidget* view) {
    // Returns before the query so that no interface is built while nobody listens. The recorded
    // parts stay as they were, and a later report covers what changed meanwhile.
    if (!QAccessible::isActive())
        return;
    // The cast gives null both for a missing interface and for one of another class, so other
    // widgets are ignored.
    if (auto* root = dynamic_cast<RootViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
        root->report();
}

} // namespace OverlayAccessibility

} // namespace corvelle
