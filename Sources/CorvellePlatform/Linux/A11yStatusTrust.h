#pragma once

#include "CorvellePlatform/AccessibilityTrust.h"

#include <QStringList>
#include <QVariantMap>

class QDBusPendingCall;

namespace corvelle {

// Trusted on Linux: the accessibility bus answers (org.a11y.Bus.GetAddress on the session bus, or
// AT_SPI_BUS_ADDRESS) and the desktop's accessibility switch, org.a11y.Status.IsEnabled, is on.
// Every call is asynchronous with a 2 s limit; a read that fails counts as not trusted. The
// launcher's PropertiesChanged signal and its coming and going on the bus start a fresh read.
class A11yStatusTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    // Starts the first read.
    A11yStatusTrust();

    bool isTrusted() const override { return trusted_; }
    bool hasAnswered() const override { return hasAnswered_; }
    void refresh() override;
    void request() override;
    bool openSettings() override;

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void whenFinished(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> then);
    void readReachability();
    void finish(bool trusted);

    bool trusted_ = false;
    bool hasAnswered_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
};

} // namespace corvelle
