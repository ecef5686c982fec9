#pragma once

#include "CorvellePlatform/TrayIcon.h"

#include <optional>

namespace corvelle {

// A tray whose host a test chooses, and whose clicks the test makes.
class ScriptedTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    TrayHost host() const override { return host_; }
    // Answers at once when the test has already chosen the host, else when it does.
    void show() override;
    void setIcon(const QIcon& icon) override { icon_ = icon; }
    void setToolTip(const QString& text) override { toolTip_ = text; }
    std::optional<QRect> iconGeometry() const override { return iconGeometry_; }

    // Control.
    // The answer of the host look-up; given before show() it is answered by show() itself.
    void answerLookUp(TrayHost host);
    bool isShown() const { return shown_; }
    const QIcon& icon() const { return icon_; }
    const QString& toolTip() const { return toolTip_; }
    void setIconGeometry(std::optional<QRect> geometry) { iconGeometry_ = geometry; }
    // A click on the icon.
    void activate(const TrayActivation& activation) { emit activated(activation); }

private:
    void answer();

    TrayHost host_ = TrayHost::unknown;
    std::optional<TrayHost> scripted_;
    bool shown_ = false;
    QIcon icon_;
    QString toolTip_;
    std::optional<QRect> iconGeometry_;
};

} // namespace corvelle
