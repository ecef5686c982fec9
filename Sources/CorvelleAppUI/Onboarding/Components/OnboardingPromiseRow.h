#pragma once

#include "CorvelleAppUI/Support/SymbolTile.h"

#include <QWidget>

namespace corvelle {

class OnboardingText;

// A promise of a setup page: a symbol tile, then a title over a detail that wraps, 12 apart,
// top-aligned.
class OnboardingPromiseRow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        SymbolTile::Style tile;
        double titleSize = 13.5;
    };

    OnboardingPromiseRow(const QString& symbol, const QString& title, const QString& detail, Style style,
                         QWidget* parent = nullptr);

    // The permission page's look: 32 × 32 tiles, 14-point symbols, 13.5-point titles.
    static Style permission();
    // The connect-agents page's: 30 × 30, 13, 13.
    static Style agents();

    OnboardingText* title() const { return title_; }
    OnboardingText* detail() const { return detail_; }

private:
    OnboardingText* title_;
    OnboardingText* detail_;
};

} // namespace corvelle
