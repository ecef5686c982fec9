#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>

namespace corvelle::testing {

// A notification server of the test's own on a private session bus: it owns
// org.freedesktop.Notifications, answers the interface's four methods and keeps every notice
// it is sent. Runs on the thread that made it, inside the test's event loop.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    // Connects to the bus at `busAddress` and claims the name; failure() says why it could not.
    explicit FakeNotificationServer(const std::string& busAddress, QStringList capabilities = {"body"});
    ~FakeNotificationServer() override;

    const QString& failure() const { return failure_; }
    const QList<Notice>& notices() const { return notices_; }
    int capabilityReads() const { return capabilityReads_; }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& application, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

private:
    QString connectionName_;
    QStringList capabilities_;
    QString failure_;
    QList<Notice> notices_;
    int capabilityReads_ = 0;
};

} // namespace corvelle::testing
