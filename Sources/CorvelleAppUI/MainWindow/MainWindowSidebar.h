#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"
#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Support/MenuBarRow.h"
#include "CorvelleUIKit/Motion.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

namespace corvelle {

class AppSettings;
class MainWindowRouter;
class SettingsLivePermissions;
class SettingsStatusDot;
class ThemedLabel;

// The list of the main window's sidebar: its rows are the pages, grouped under "Settings" and
// "Setup"; exactly one is selected, the router's. Up and Down (Home, End) walk the pages and skip
// the headers; a page that needs the user carries a warning mark ("Action needed"), which grows
// in and shrinks away with Theme.spring.
class MainWindowSidebarList : public QListWidget {
    Q_OBJECT
public:
    explicit MainWindowSidebarList(QWidget* parent = nullptr);

    static constexpr int sectionRole = Qt::UserRole + 1;
    static constexpr int needsActionRole = Qt::UserRole + 2;

    // The row of a page.
    QListWidgetItem* item(MainWindowSection section) const;
    using QListWidget::item;

    // Puts the mark on a page's row or takes it off; `animated` grows or shrinks it.
    void setNeedsAction(MainWindowSection section, bool needed, bool animated);
    // How much of a row's mark shows at `now`: 0 none, 1 all (a spring may overshoot a little).
    double markAmount(MainWindowSection section, Clock::TimePoint now) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    std::map<MainWindowSection, AnimatedValue> marks_;
};

// The main window's sidebar: the pages' list bound to the router's selection, and pinned under it
// the footer with the brand and the application's status. It follows the permission manager, the
// account and the enabled setting (or the environment's permissions override). Main thread only.
class MainWindowSidebar : public QWidget {
    Q_OBJECT
public:
    // The router and the settings outlive the sidebar.
    MainWindowSidebar(MainWindowRouter& router, AppSettings& settings, QWidget* parent = nullptr);

    SettingsAppStatus status() const;
    bool needsAction(MainWindowSection section) const;

    MainWindowSidebarList* list() const { return list_; }
    // Shows "Quit Corvelle" (Ctrl+Q) under the status, acting with `quit`; none removes it.
    // Where the desktop has no tray, this window is the only way out.
    void setQuitAction(std::function<void()> quit);
    MenuBarRow* quitButton() const { return quit_; }
    ThemedLabel* statusTitle() const { return statusTitle_; }
    SettingsStatusDot* statusDot() const { return dot_; }

    // The footer's title of a status.
    static QString statusTitle(const SettingsAppStatus& status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh(bool animated);
    void select(MainWindowSection section);

    MainWindowRouter& router_;
    AppSettings& settings_;
    SettingsLivePermissions* permissions_;
    MainWindowSidebarList* list_;
    SettingsStatusDot* dot_;
    ThemedLabel* statusTitle_;
    QPointer<MenuBarRow> quit_;
    bool selecting_ = false;
};

} // namespace corvelle
