#pragma once

#include "CorvelleAppUI/Support/SettingsPage.h"

#include <functional>

class QMessageBox;

namespace corvelle {

class AppUpdates;
class PaintedButton;
class SettingsGroup;
class SettingsRow;
class ThemedLabel;
class ToggleSwitch;
class UsageStats;

// The About page: the brand, the tagline and the version; the updates group while an updater is
// connected; the welcome tour; the statistics with a reset after a confirmation. It follows the
// statistics and the updates store as they change. Main thread only.
class MainWindowAboutSection : public SettingsPage {
    Q_OBJECT
public:
    // The stores outlive the page.
    MainWindowAboutSection(std::function<void()> onReplayOnboarding, UsageStats& stats, AppUpdates& updates,
                           QWidget* parent = nullptr);

    // "1,204 messages polished, 15,330 words saved." in the default locale.
    static QString statsSummary(long long accepted, long long wordsSaved);

    SettingsGroup* updatesGroup() const { return updatesGroup_; }
    ToggleSwitch* installSwitch() const { return installSwitch_; }
    PaintedButton* checkButton() const { return checkButton_; }
    PaintedButton* replayButton() const { return replayButton_; }
    PaintedButton* resetButton() const { return resetButton_; }
    SettingsRow* statisticsRow() const { return statisticsRow_; }
    ThemedLabel* versionLabel() const { return version_; }
    // The reset confirmation while it is shown.
    QMessageBox* resetConfirmation() const;

private:
    void refresh();
    void confirmReset();

    std::function<void()> onReplayOnboarding_;
    UsageStats& stats_;
    AppUpdates& updates_;
    ThemedLabel* version_ = nullptr;
    SettingsGroup* updatesGroup_ = nullptr;
    ToggleSwitch* installSwitch_ = nullptr;
    PaintedButton* checkButton_ = nullptr;
    PaintedButton* replayButton_ = nullptr;
    PaintedButton* resetButton_ = nullptr;
    SettingsRow* statisticsRow_ = nullptr;
};

} // namespace corvelle
