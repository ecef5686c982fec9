/*
 * Answers desktop notification calls over D-Bus and records what it is sent. The constructor
 * connects, exports the object and then claims the name, stopping at the first step that fails and
 * leaving the reason in failure_. Calls arrive through the Qt event loop as slot invocations.
 */
#include "Support/FakeNotificationServer.h"

#include <QDBusError>

namespace corvelle::testing {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
}

// The object's address makes the connection name unique among live servers in this process.
FakeNotificationServer::FakeNotificationServer(const std::string& busAddress, QStringList capabilities)
    : connectionName_(QStringLiteral("fake-notifications-%1").arg(quintptr(this))),
      capabilities_(std::move(capabilities)) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_);
    if (!bus.isConnected()) {
        failure_ = QStringLiteral("cannot reach the bus: ") + bus.lastError().message();
        return;
    }
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots)) {
        failure_ = QStringLiteral("cannot export the server");
        return;
    }
    // The name comes after the object, so a client that sees the name appear finds the object
    // ready to answer.
    if (!bus.registerService(serviceName))
        failure_ = QStringLiteral("cannot own the name: ") + bus.lastError().message();
}

// The inner block destroys the local connection handle before disconnectFromBus() closes the
// connection by name.
FakeNotificationServer::~FakeNotificationServer() {
    {
        QDBusConnection bus(connectionName_);
        bus.unregisterService(serviceName);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

QStringList FakeNotificationServer::GetCapabilities() {
    ++capabilityReads_;
    return capabilities_;
}

// The id is the new count, so the first notice gets 1. The replaced id is ignored: a replacement
// is appended as another notice.
uint FakeNotificationServer::Notify(const QString& application, uint, const QString& icon,
                                    const QString& summary, const QString& body, const QStringList&,
                                    const QVariantMap& hints, int) {
    notices_.append({application, icon, summary, body, hints});
    return uint(notices_.size());
}

void FakeNotificationServer::CloseNotification(uint) {}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& protocolVersion) {
    vendor = QStringLiteral("Corvelle tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace corvelle::testing
