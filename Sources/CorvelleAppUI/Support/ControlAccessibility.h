#pragma once

#include <QAccessibleWidget>

namespace corvelle {

class PaintedView;

// How the kit's painted views reach assistive technologies (over AT-SPI on Linux): one
// QAccessibleInterface for every PaintedView, which takes its role, name, description, value,
// state and actions from the view's accessible...() functions, so each control kind describes
// itself in its own class. Views announce their changes with QAccessible::updateAccessibility
// (PaintedView::announce...). The window's OverflowLayer is hidden from the tree; a plain
// widget made a window is a frame named by its title.
namespace ControlAccessibility {

// Registers the factory with QAccessible, once; every PaintedView calls it when made.
void install();

// Hides a view and the painted views inside it from assistive technologies while it still
// draws (a view on its way out), so a screen reader never reads it beside its successor.
void setHidden(QWidget* view, bool hidden);
bool isHidden(const QWidget* view);

} // namespace ControlAccessibility

// The interface of one painted view.
class PaintedViewAccessible : public QAccessibleWidget {
public:
    explicit PaintedViewAccessible(PaintedView* view);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    PaintedView* view() const;
};

} // namespace corvelle
