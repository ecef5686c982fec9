#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"
#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Support/MenuBarRow.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace corvelle {

class AppSettings;
class MainWindowRouter;
class SettingsLivePermissions;
class SettingsStatusDot;
class ThemedLabel;

// The list of the main window's sidebar: its rows are the pages, grouped under "Settings" and
// "Setup"; exactly one is selected, the router's. Up and Down (Home, End) walk the pages and skip
// the headers; a page that needs the user carries a warning mark ("Action needed").
class MainWindowSidebarList : public QListWidget {
    Q_OBJECT
public:
    explicit MainWindowSidebarList(QWidget* parent = nullptr);

    static constexpr int sectionRole = Qt::UserRole + 1;
    static constexpr int needsActionRole = Qt::UserRole + 2;

    // The row of a page.
    QListWidgetItem* item(MainWindowSection section) const;
    using QListWidget::item;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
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
    void refresh();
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
