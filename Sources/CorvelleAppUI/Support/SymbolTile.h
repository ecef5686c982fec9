#pragma once

#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// A symbol centred on a small rounded square: the settings rows' icons, the tray panel's
// warnings, onboarding's promises and AI tools, and the tiles inside onboarding's pictures. One
// control; each place's look is a Style.
class SymbolTile : public PaintedView {
    Q_OBJECT
public:
    struct Style {
        double side = 32;
        double cornerRadius = 9;
        AdaptiveColor fill;
        double symbolSize = 14;
        Symbols::Weight weight = Symbols::Weight::semibold;
        AdaptiveColor tint;
        // Above 0: the fill runs from itself brightened by this much at the top to itself at the
        // bottom.
        double gradientLift = 0;

        // The settings' tile: corners of 0.27 × side, a white semibold symbol at 0.5 × side.
        static Style settings(double side, AdaptiveColor fill);
    };

    SymbolTile(QString symbol, Style style, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(QString symbol);
    void setStyle(Style style);
    const Style& style() const { return style_; }

    // Draws a tile into `rect` at that appearance; the style's side is the widget's, not the rect's.
    static void paint(QPainter& painter, const QRectF& rect, QStringView symbol, const Style& style,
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
