#pragma once

#include "CorvelleAppUI/Support/PaintedView.h"

namespace corvelle {

// A square of side `size` with corners of 0.27 × size, filled with `tint`, its symbol centred
// in white at 0.5 × size, semibold.
class SettingsIconTile : public PaintedView {
    Q_OBJECT
public:
    SettingsIconTile(QString symbol, AdaptiveColor tint, double size, QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);

    void setSymbol(QString symbol);
    void setTint(AdaptiveColor tint);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString symbol_;
    AdaptiveColor tint_;
    double size_;
};

} // namespace corvelle
