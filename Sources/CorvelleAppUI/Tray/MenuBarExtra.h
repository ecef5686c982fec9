#pragma once

#include "CorvellePlatform/TrayIcon.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

namespace corvelle {

class MenuBarContentView;
class MenuBarLabel;
class MenuBarPanel;

// Corvelle's place in the desktop's tray: the icon that shows the application status
// (MenuBarLabel) and, on a click, the panel (MenuBarContentView in a MenuBarPanel) at the icon.
// The panel is made on the first click, so putting the icon up at start costs little. Over the
// installed platform's tray. Main thread only.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    // `openMainWindow` shows the main window (the window coordinator's).
    explicit MenuBarExtra(std::function<void()> openMainWindow, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Puts the icon up; hostKnown tells whether the desktop shows it.
    void show();
    TrayHost host() const;
    const MenuBarLabel& label() const { return *label_; }
    // The panel and its content, made now if they were not yet.
    MenuBarPanel& panel();
    MenuBarContentView& content();

signals:
    void hostKnown(corvelle::TrayHost host);

private:
    std::function<void()> openMainWindow_;
    std::shared_ptr<TrayIcon> tray_;
    // The label's environment until the panel exists; never shown.
    QWidget environment_;
    MenuBarLabel* label_ = nullptr;
    std::unique_ptr<MenuBarPanel> panel_;
    MenuBarContentView* content_ = nullptr;
};

} // namespace corvelle
