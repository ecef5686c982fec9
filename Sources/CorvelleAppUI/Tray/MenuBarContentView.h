#pragma once

#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Support/NextTurnCall.h"
#include "CorvellePlatform/Clock.h"

#include <QWidget>
#include <functional>

namespace corvelle {

class MenuBarRow;
class PaintedButton;
class SettingsLivePermissions;
class SettingsAnimatedNumber;
class SettingsStatusDot;
class ThemedLabel;
class AssistantSwitch;

// The tray panel's content, 300 points wide, from top to bottom: the header with the product
// name, the status and the switch; up to two warnings with a one-click fix; "Polish now"; this
// week's figures; and the rows that open the main window, check for updates and quit (Ctrl+Q).
// It shows the shared stores as they are (settings, statistics, updates, the permission manager,
// the account) and follows their changes; it keeps nothing of its own. Every control is reached
// with Tab, acts on Space or Return and is described to assistive technologies. Main thread only.
class MenuBarContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 300;

    // `openMainWindow` shows the main window (the window coordinator's).
    explicit MenuBarContentView(std::function<void()> openMainWindow, QWidget* parent = nullptr);
    ~MenuBarContentView() override;

    // Closes the panel that shows the view; every action but quitting calls it first.
    void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }
    // Ends the application (the quit row, Ctrl+Q); the application's quit unless set.
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }

    // The status rule over the live (or overridden) inputs and the enabled setting.
    SettingsAppStatus status() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Brings every part in line with the stores; coalesced to once per event-loop turn, after
    // the stores have stored what they announced.
    void scheduleRefresh();
    // Shows the current state; `animated`, a new status moves in with Theme.spring.
    void refresh(bool animated);
    void dismiss();
    void polish();

    std::function<void()> openMainWindow_;
    std::function<void()> dismiss_;
    std::function<void()> terminate_;
    SettingsLivePermissions* permissions_ = nullptr;
    // The stores announce a change before they store it.
    NextTurnCall refreshCall_{this, [this] { refresh(true); }};
    TimerHandle polishTimer_;

    // The parts that change.
    SettingsStatusDot* dot_ = nullptr;
    ThemedLabel* statusTitle_ = nullptr;
    // The status the header shows, none before the first refresh.
    std::optional<SettingsAppStatus> shownStatus_;
    AssistantSwitch* switch_ = nullptr;
    QWidget* warnings_ = nullptr;
    QWidget* accessibilityWarning_ = nullptr;
    QWidget* accountWarning_ = nullptr;
    PaintedButton* polishButton_ = nullptr;
    SettingsAnimatedNumber* accepted_ = nullptr;
    SettingsAnimatedNumber* wordsSaved_ = nullptr;
    ThemedLabel* wordsLabel_ = nullptr;
    MenuBarRow* updatesRow_ = nullptr;
    PaintedButton* quitRow_ = nullptr;
};

} // namespace corvelle
