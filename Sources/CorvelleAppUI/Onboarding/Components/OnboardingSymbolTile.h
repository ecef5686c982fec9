#pragma once

#include "CorvelleAppUI/Support/PaintedView.h"
#include "CorvelleShared/Theme/Symbols.h"

namespace corvelle {

// A symbol centred on a small rounded square: the icons of the promises, the AI tools and the
// settings picture's rows.
class OnboardingSymbolTile : public PaintedView {
    Q_OBJECT
public:
    struct Style {
        double side = 32;
        double cornerRadius = 9;
        AdaptiveColor fill;
        double symbolSize = 14;
        Symbols::Weight weight = Symbols::Weight::semibold;
        AdaptiveColor tint;
    };

    OnboardingSymbolTile(QString symbol, Style style, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setStyle(Style style);
    const Style& style() const { return style_; }

    // Draws a tile into `rect` (side × side) at that appearance.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const Style& style,
                      Appearance appearance);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString symbol_;
    Style style_;
};

} // namespace corvelle
