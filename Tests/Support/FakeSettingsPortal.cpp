/*
 * Serves settings reads over D-Bus from one stored number, on a bus connection that belongs to
 * this object alone. The constructor connects, exports the object and claims the service name,
 * stopping at the first step that fails and leaving the reason in failure_. From then on Read
 * hands out the stored value, and setColorScheme replaces it and signals the change.
 */
#include "Support/FakeSettingsPortal.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace corvelle::testing {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
} // namespace

FakeSettingsPortal::FakeSettingsPortal(const std::string& busAddress, uint colorScheme)
    : connectionName_(QStringLiteral("fake-settings-portal-%1").arg(quintptr(this))),
      colorScheme_(colorScheme) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_);
    if (!bus.isConnected()) {
        failure_ = QStringLiteral("cannot reach the bus: ") + bus.lastError().message();
        return;
    }
    // Exported before the name is claimed, so a client that sees the name appear can call Read at
    // once.
    if (!bus.registerObject(objectPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        failure_ = QStringLiteral("cannot export the portal");
        return;
    }
    if (!bus.registerService(serviceName))
        failure_ = QStringLiteral("cannot own the name: ") + bus.lastError().message();
}

FakeSettingsPortal::~FakeSettingsPortal() {
    {
        // The handle has its own block so that it is gone before the connection is dropped by
        // name.
        QDBusConnection bus(connectionName_);
        bus.unregisterService(serviceName);
        bus.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

void FakeSettingsPortal::setColorScheme(uint colorScheme) {
    // Stored before the signal goes out, so a client that answers it with a Read gets the new
    // value.
    colorScheme_ = colorScheme;
    emit SettingChanged(appearance, colorSchemeKey, QDBusVariant(colorScheme));
}

QDBusVariant FakeSettingsPortal::Read(const QString& nameSpace, const QString& key) {
    if (nameSpace == appearance && key == colorSchemeKey) {
        ++colorSchemeReads_;
        // Read answers the value inside a second variant (the portal's older signature).
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme_)));
    }
    const QDBusMessage request = message();
    // Keeps Qt from sending the return value as a reply; the error below is the only answer, and
    // the empty variant returned goes nowhere.
    setDelayedReply(true);
    connection().send(request.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("Requested setting not found")));
    return {};
}

} // namespace corvelle::testing
