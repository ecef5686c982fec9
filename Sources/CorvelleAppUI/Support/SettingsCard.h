#pragma once

#include "CorvelleUIKit/PaintedView.h"

class QVBoxLayout;

namespace corvelle {

// A card of a settings page: its content stacked without spacing, padded by `padding`, on a
// rounded rectangle (radius 12) of Theme.card with a 1 pt Theme.cardRule border and a soft
// Theme.cardShadow below (drawn outside the card by the overflow layer).
class SettingsCard : public PaintedView {
    Q_OBJECT
public:
    explicit SettingsCard(double padding, QWidget* parent = nullptr);

    // Appends a widget to the card's content, stretched to its width.
    void addWidget(QWidget* widget);
    QVBoxLayout* contentLayout() const { return layout_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

    static constexpr double cornerRadius = 12;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    QRectF overflowRect(Clock::TimePoint now) const override;
    void paintOverflow(QPainter& painter, Clock::TimePoint now) override;
    void resizeEvent(QResizeEvent* event) override;
    void environmentChanged() override { overflowChanged(); }

private:
    QVBoxLayout* layout_;
};

} // namespace corvelle
