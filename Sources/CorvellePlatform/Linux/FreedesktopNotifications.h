#pragma once

#include "CorvellePlatform/UserNotifications.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QDBusPendingCall;

namespace corvelle {

// Notices through org.freedesktop.Notifications on the session bus. Each post first asks the bus
// whether a notification server owns the name or can be started for it (nothing is posted when
// none can), then reads the server's capabilities (a server that reads markup in the body gets it
// escaped) and sends the notice. Every call is asynchronous with a time limit; failures are logged
// and drop the notice.
class FreedesktopNotifications final : public QObject, public UserNotifications {
    Q_OBJECT
public:
    static constexpr int callLimit = 10000; // ms; an activated server may take a moment to start

    explicit FreedesktopNotifications(QObject* parent = nullptr);

    void post(const QString& title, const QString& body) override;

    // The body as sent to a server with these capabilities.
    static QString bodyFor(const QString& body, const QStringList& capabilities);

private:
    void whenFinished(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> then);
    void askActivatable(const QString& title, const QString& body);
    void readCapabilities(const QString& title, const QString& body);
    void notify(const QString& title, const QString& body, const QStringList& capabilities);
};

} // namespace corvelle
