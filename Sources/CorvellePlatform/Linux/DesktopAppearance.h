#pragma once

#include "CorvellePlatform/SystemAppearance.h"

#include <QDBusVariant>
#include <optional>

namespace corvelle {

// The desktop's appearance through the settings portal (org.freedesktop.portal.Settings): the
// colour scheme ("org.freedesktop.appearance" "color-scheme", 1 = prefer dark) and GNOME's
// "enable-animations" (off = reduce motion), read once at start and then followed. Without the
// portal, dark follows the application palette and motion is not reduced.
class DesktopAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    DesktopAppearance();

    bool prefersDark() const override;
    bool reduceMotion() const override { return reduceMotion_; }

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // Follows the portal's changes; asked again a few times if the bus refuses.
    void subscribe(int attempt);
    // The values followed, read anew.
    void readValues();
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    std::optional<bool> portalDark_;
    bool reduceMotion_ = false;
};

} // namespace corvelle
