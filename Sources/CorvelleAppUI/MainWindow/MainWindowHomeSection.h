#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"
#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Support/SettingsPage.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvelle {

class AppSettings;
class PaintedButton;
class SettingsLivePermissions;
class ThemedLabel;
class ToggleSwitch;
class UsageStats;

// The Home page: whether Corvelle works (the status with its switch and the one fix for a blocked
// state), where suggestions and exclusions stand with links to their pages, the usage figures,
// the three shortcuts and the welcome tour. It owns no data and follows the settings, the
// statistics, the permission manager and the account as they change. Main thread only.
class MainWindowHomeSection : public SettingsPage {
    Q_OBJECT
public:
    using Navigate = std::function<void(MainWindowSection)>;

    // The stores outlive the page.
    MainWindowHomeSection(Navigate navigate, std::function<void()> onReplayOnboarding, AppSettings& settings,
                          UsageStats& stats, QWidget* parent = nullptr);

    // Accepted out of shown as a whole percentage (halves away from zero, at most 100); none
    // before anything was shown.
    static std::optional<long long> acceptanceRate(long long shown, long long accepted);
    // "1 app excluded", "12 apps excluded".
    static QString exclusionsText(qsizetype count);
    static QString title(const SettingsAppStatus& status);

    SettingsAppStatus status() const;

    // The parts tests look at.
    ThemedLabel* titleLabel() const;
    ToggleSwitch* enabledSwitch() const;
    // The fix of a blocked state, none while there is nothing to fix.
    PaintedButton* fixButton() const;
    PaintedButton* triggerChip() const;
    // Hidden when the card is too narrow for both chips.
    PaintedButton* exclusionsChip() const;
    PaintedButton* replayButton() const { return replay_; }
    // The figure of each tile: none shows an em dash.
    std::optional<long long> tileValue(int tile) const;

private:
    class Hero;
    class Stats;
    Hero* hero_;
    Stats* stats_;
    PaintedButton* replay_;
};

} // namespace corvelle
