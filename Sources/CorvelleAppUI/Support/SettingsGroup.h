#pragma once

#include <QWidget>
#include <optional>

namespace corvelle {

class SettingsCard;
class ThemedLabel;

// A titled group of a settings page: a header row (the title, 13 pt semibold, and an accessory
// such as a link button pushed to the far edge; shown when either is present), a card without
// padding holding the rows, and an optional wrapping footer (11.5 pt, Theme.ink2), 8 pt apart.
//
//   auto* group = new SettingsGroup(u"Suggestions"_qs, std::nullopt);
//   group->addWidget(row);
//   group->addWidget(new SettingsDivider(52));
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    SettingsGroup(std::optional<QString> title, std::optional<QString> footer, QWidget* accessory = nullptr,
                  QWidget* parent = nullptr);

    // Appends to the card.
    void addWidget(QWidget* widget);
    SettingsCard* card() const { return card_; }
    // None when the group shows no header row.
    QWidget* header() const { return header_; }
    ThemedLabel* footerLabel() const { return footer_; }

private:
    QWidget* header_ = nullptr;
    SettingsCard* card_;
    ThemedLabel* footer_ = nullptr;
};

} // namespace corvelle
