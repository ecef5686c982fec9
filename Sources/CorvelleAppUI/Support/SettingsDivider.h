#pragma once

#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// A hairline between rows: 1 pt of Theme.cardRule across the width, after `inset` of empty
// space on the leading side (52 lines it up with the title of a row with an icon tile).
class SettingsDivider : public PaintedView {
    Q_OBJECT
public:
    explicit SettingsDivider(double inset, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Separator; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    double inset_;
};

} // namespace corvelle
