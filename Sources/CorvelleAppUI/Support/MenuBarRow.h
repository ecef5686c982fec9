#pragma once

#include "CorvelleAppUI/Support/PaintedButton.h"

#include <QStringList>

namespace corvelle {

// A menu-like row drawn with MenuBarRowButtonStyle: its symbol in a 16-point frame, its title,
// and its shortcut, when it has one, as key caps at the trailing end (also the press action's key
// binding for screen readers). The tray panel's rows, and the main window's Quit where there is
// no tray.
class MenuBarRow : public PaintedButton {
    Q_OBJECT
public:
    MenuBarRow(const QString& title, const QString& symbol, const QString& shortcut = {},
               QWidget* parent = nullptr);
    void setTitle(const QString& title, const QString& symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QStringList accessibleKeyBindings(const QString& action) const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QStringList keys_;
    QString shortcut_;
};

} // namespace corvelle
