#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace corvelle {

class SymbolTile;
class ThemedLabel;

// A row of a settings card: an optional icon tile (26 pt, in `tint`), the title (13 pt medium)
// over an optional wrapping detail (11.5 pt, Theme.ink2), and a trailing control pushed to the
// far edge (a switch, a button, a pill). Padded 14 by 11, at least 50 high, content centred.
//
//   auto* row = new SettingsRow(u"wand.and.sparkles"_qs, Theme::accent(), u"Suggest automatically"_qs,
//                               detail, new ToggleSwitch(u"Suggest automatically"_qs));
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(std::optional<QString> symbol, AdaptiveColor tint, QString title,
                std::optional<QString> detail, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    static constexpr double tileSize = 26;

    void setSymbol(std::optional<QString> symbol);
    void setTint(AdaptiveColor tint);
    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);
    // Replaces the trailing view (the old one is deleted); none leaves the row without one.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }

    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* detailLabel() const { return detail_; }

private:
    QHBoxLayout* row_;
    SymbolTile* tile_;
    ThemedLabel* title_;
    ThemedLabel* detail_;
    QWidget* trailing_ = nullptr;
    AdaptiveColor tint_;
};

} // namespace corvelle
