#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace corvelle {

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

// Qt describes the overlay's root views (AnimatedRootView) through their parts: the view is a
// group (or a button) named by its accessible name, with one child per painted part, each with
// its role, name, description, state, text and press action.
namespace OverlayAccessibility {
// Registers the description with Qt; once per process, before the first view is asked about.
void install();
// Tells assistive technologies what changed in the view's name and parts since the last call;
// nothing while none listens. Main thread only.
void update(QWidget* view);
} // namespace OverlayAccessibility

} // namespace corvelle
