#pragma once

#include "CorvellePlatform/TrayIcon.h"

#include <chrono>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;
class QSystemTrayIcon;

namespace corvelle {

// The tray icon through QSystemTrayIcon: a StatusNotifierItem when a watcher with a host is on the
// session bus when the icon is first put up, an XEmbed icon when the X display has a system tray,
// none otherwise. Qt decides this once per process with blocking calls, so the watcher is asked
// first without blocking, and Qt only asks after it has answered; a watcher that does not answer
// within the limit counts as no tray. Without a host the icon still waits for an XEmbed tray that
// starts later.
class QtTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(std::chrono::milliseconds lookUpLimit = std::chrono::seconds(2));
    ~QtTrayIcon() override;

    TrayHost host() const override { return host_; }
    void show() override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QRect> iconGeometry() const override;

private:
    // What the watcher said of a StatusNotifier host.
    enum class LookUp { pending, host, noHost, noWatcher, silent };

    void lookUp();
    // Reads the finished look-up's reply into answer_.
    void takeAnswer();
    void decide();

    std::chrono::milliseconds lookUpLimit_;
    LookUp answer_ = LookUp::pending;
    QDBusPendingCallWatcher* lookUp_ = nullptr;
    bool showAsked_ = false;
    TrayHost host_ = TrayHost::unknown;
    QIcon icon_;
    QString toolTip_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace corvelle
