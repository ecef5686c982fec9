#pragma once

#include "CorvelleAppUI/Support/SettingsPage.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace corvelle {

class LaunchAtLoginControl;
class PaintedButton;
class SettingsLivePermissions;
class SettingsRow;
class SettingsStatusPill;
class SymbolView;
class ThemedLabel;
class ToggleSwitch;

// The Permissions page: accessibility (requested with numbered steps while it is missing, its
// settings opened once it is granted) and the optional login item with its notes. While the page
// is on screen the permission manager polls the trust every second (never in snapshots). Main
// thread only.
class MainWindowPermissionsSection : public SettingsPage {
    Q_OBJECT
public:
    explicit MainWindowPermissionsSection(std::shared_ptr<LaunchAtLoginControl> loginItem,
                                          QWidget* parent = nullptr);
    ~MainWindowPermissionsSection() override;

    // The numbered steps while accessibility is missing.
    static QStringList steps();
    // Said in place of the desktop's accessibility settings where Corvelle knows none.
    static QString switchNote();

    bool isGranted() const;
    SettingsStatusPill* accessibilityPill() const { return pill_; }
    PaintedButton* requestButton() const { return requestButton_; }
    PaintedButton* settingsButton() const { return settingsButton_; }
    // Whether the switch note shows (after the settings button found no settings to open).
    bool showsSwitchNote() const;
    ToggleSwitch* loginSwitch() const { return loginSwitch_; }
    SettingsRow* loginRow() const { return loginRow_; }
    // The note under the login row, none while it shows none.
    std::optional<QString> loginNote() const;
    PaintedButton* loginItemsButton() const { return loginItemsButton_; }
    bool isPolling() const { return polling_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshAccessibility();
    void readLoginItem();
    void refreshLoginItem();
    void apply(bool on);
    void setPolling(bool polling);

    std::shared_ptr<LaunchAtLoginControl> loginItem_;
    SettingsLivePermissions* permissions_;
    SettingsRow* accessibilityRow_ = nullptr;
    SettingsStatusPill* pill_ = nullptr;
    QWidget* grantedPart_ = nullptr;
    QWidget* missingPart_ = nullptr;
    PaintedButton* requestButton_ = nullptr;
    PaintedButton* settingsButton_ = nullptr;
    ThemedLabel* switchNote_ = nullptr;
    bool noSettingsApp_ = false;
    // The accessibility state the page shows, none before the first look.
    std::optional<bool> shownGranted_;

    SettingsRow* loginRow_ = nullptr;
    ToggleSwitch* loginSwitch_ = nullptr;
    QWidget* notePart_ = nullptr;
    SymbolView* noteIcon_ = nullptr;
    ThemedLabel* noteText_ = nullptr;
    PaintedButton* loginItemsButton_ = nullptr;
    bool isEnabled_ = false;
    bool requiresApproval_ = false;
    std::optional<QString> errorMessage_;
    bool polling_ = false;
};

} // namespace corvelle
