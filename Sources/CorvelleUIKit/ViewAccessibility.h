#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace corvelle {

class PaintedView;

// One part of a view that paints its controls and texts itself, as assistive technologies see
// it: a button, a segment of a switch, a text.
struct AccessiblePart {
    int key = 0; // its identity within the view, stable while the view lives
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString description; // the hint or the tooltip
    QString text;        // the text it shows, read through the text interface; empty: none
    QRectF rect;         // in the view's coordinates
    bool enabled = true;
    std::optional<bool> checked; // a segment of a switch: whether it is the selected one
    std::function<void()> press; // what pressing it does; none for parts that only show

    // A text that shows `name`; with `text`, one whose content is read as that text.
    static AccessiblePart label(int key, QString name, QRectF rect, QString description = {},
                                QString text = {});
    static AccessiblePart button(int key, QString name, QString description, QRectF rect, bool enabled,
                                 std::function<void()> press, std::optional<bool> checked = std::nullopt);
    // The same as far as assistive technologies can tell.
    bool sameAs(const AccessiblePart& other) const;
};

// How the kit's views reach assistive technologies (over AT-SPI on Linux): one factory, installed
// once, makes one QAccessibleInterface for every PaintedView, which takes its role, name,
// description, value, state and actions from the view's accessible...() functions and lists its
// painted parts (accessibleParts()) as children after its child widgets, so each view kind
// describes itself in its own class. Views announce their changes with
// QAccessible::updateAccessibility (PaintedView::announce...). The window's OverflowLayer is
// hidden from the tree; a plain widget made a window, or one marked as a window, is a frame named
// by its title or accessible name.
namespace ViewAccessibility {

// Registers the factory with QAccessible, once; every PaintedView calls it when made.
void install();

// Hides a view and the painted views inside it from assistive technologies while it still
// draws (a view on its way out), so a screen reader never reads it beside its successor.
void setHidden(QWidget* view, bool hidden);
bool isHidden(const QWidget* view);

// Presents a widget that is a window of another kind (a tool window) as a frame.
void presentAsWindow(QWidget* window);

// Tells assistive technologies what changed in the view's painted parts since the last call;
// nothing while none listens. Main thread only.
void update(PaintedView* view);

} // namespace ViewAccessibility

// The interface of one painted view.
class PaintedViewAccessible : public QAccessibleWidget {
public:
    explicit PaintedViewAccessible(PaintedView* view);
    ~PaintedViewAccessible() override;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    // The child widgets, then the painted parts.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Events for what changed in the parts since the last report.
    void reportParts();

private:
    PaintedView* view() const;
    QList<AccessiblePart> parts() const;
    // The part's interface, made and registered on first use.
    QAccessibleInterface* part(int key) const;

    mutable std::map<int, QAccessible::Id> partIds_;
    QList<AccessiblePart> reported_;
};

} // namespace corvelle
