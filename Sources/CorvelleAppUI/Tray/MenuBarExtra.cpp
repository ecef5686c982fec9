/*
 * Wires the platform's tray to the status label and to a lazily built panel. The constructor
 * connects the signals, show() puts the icon up, and each activation goes through panel() to
 * toggle.
 */
#include "CorvelleAppUI/Tray/MenuBarExtra.h"

#include "CorvelleAppUI/Tray/MenuBarContentView.h"
#include "CorvelleAppUI/Tray/MenuBarLabel.h"
#include "CorvelleAppUI/Tray/MenuBarPanel.h"
#include "CorvellePlatform/Platform.h"

namespace corvelle {

MenuBarExtra::MenuBarExtra(std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent), openMainWindow_(std::move(openMainWindow)), tray_(Platform::current().tray) {
    label_ = new MenuBarLabel(*tray_, &environment_);
    connect(tray_.get(), &TrayIcon::hostKnown, this, &MenuBarExtra::hostKnown);
    connect(tray_.get(), &TrayIcon::activated, this,
            [this](const TrayActivation& activation) { panel().toggle(activation); });
}

// Defined here because deleting panel_ needs the complete MenuBarPanel type, which the header only
// forward-declares.
MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::show() {
    tray_->show();
}

TrayHost MenuBarExtra::host() const {
    return tray_->host();
}

MenuBarPanel& MenuBarExtra::panel() {
    // panel_ and content_ are set together, once, so later calls return the same pair.
    if (!panel_) {
        panel_ = std::make_unique<MenuBarPanel>();
        content_ = new MenuBarContentView(openMainWindow_);
        content_->setDismiss([panel = panel_.get()] { panel->dismiss(); });
        panel_->setContent(content_);
    }
    return *panel_;
}

MenuBarContentView& MenuBarExtra::content() {
    // Called for its side effect: content_ is null until panel() has run.
    panel();
    return *content_;
}

} // namespace corvelle
