/*
 * Runs each notice through a chain of asynchronous D-Bus calls in which every reply handler starts
 * the next step or ends the chain. post() enters it, askActivatable() is a detour taken only when
 * no server owns the name yet, and readCapabilities() leads to notify(). Title and body travel in
 * the lambdas' captures, not in members, so several notices can be under way at once without
 * mixing. whenFinished() ties each reply to this object's lifetime, and the replies need a running
 * event loop.
 */
#include "CorvellePlatform/Linux/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(notificationsLog, "corvelle.notifications")

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString busName = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString applicationName = QStringLiteral("Corvelle");
const QString desktopEntry = QStringLiteral("app.corvelle.Corvelle");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent) : QObject(parent) {}

// Escapes character by character in one pass, so an ampersand it adds is never escaped again: with
// body-markup, "R&D" becomes "R&amp;D"; without it, the text goes out unchanged, since such a
// server would show the entities literally.
QString FreedesktopNotifications::bodyFor(const QString& body, const QStringList& capabilities) {
    // The notification markup is a small subset of XML: the three characters it reserves are
    // all that must be escaped.
    if (!capabilities.contains(QLatin1String("body-markup")))
        return body;
    QString escaped;
    for (const QChar c : body) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// The watcher is a child of this object and the connection has it as context, so once the object
// is destroyed no handler runs on a dangling this.
void FreedesktopNotifications::whenFinished(const QDBusPendingCall& call,
                                            std::function<void(const QDBusPendingCall&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        // Deletion waits for the event loop, so the watcher is still valid when it is passed to
        // the handler on the next line.
        watcher->deleteLater();
        then(*watcher);
    });
}

// Returns before anything is known about the outcome; a failure at any later step shows only in
// the log.
void FreedesktopNotifications::post(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(notificationsLog, "no session bus: the notice is not shown");
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("NameHasOwner"));
    message << serverName;
    whenFinished(bus.asyncCall(message, callLimit), [this, title, body](const QDBusPendingCall& call) {
        // A failed query counts like "not owned": askActivatable() then decides, and drops the
        // notice if its own call fails too.
        const QDBusPendingReply<bool> owned(call);
        if (!owned.isError() && owned.value())
            readCapabilities(title, body);
        else
            askActivatable(title, body);
    });
}

void FreedesktopNotifications::askActivatable(const QString& title, const QString& body) {
    const QDBusMessage message =
        QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("ListActivatableNames"));
    whenFinished(QDBusConnection::sessionBus().asyncCall(message, callLimit),
                 [this, title, body](const QDBusPendingCall& call) {
                     // A server that is not running but listed here is good enough, because the
                     // bus starts it when the GetCapabilities call is addressed to it.
                     const QDBusPendingReply<QStringList> names(call);
                     if (names.isError() || !names.value().contains(serverName)) {
                         qCInfo(notificationsLog, "no notification server on the session bus: the notice is "
                                                  "not shown");
                         return;
                     }
                     readCapabilities(title, body);
                 });
}

void FreedesktopNotifications::readCapabilities(const QString& title, const QString& body) {
    const QDBusMessage message =
        QDBusMessage::createMethodCall(serverName, serverPath, serverName, QStringLiteral("GetCapabilities"));
    whenFinished(QDBusConnection::sessionBus().asyncCall(message, callLimit),
                 [this, title, body](const QDBusPendingCall& call) {
                     // An empty list is a valid answer and leads to an unescaped body; only an
                     // error ends the chain here.
                     const QDBusPendingReply<QStringList> capabilities(call);
                     if (capabilities.isError()) {
                         qCWarning(notificationsLog, "the notification server did not answer: %s",
                                   qUtf8Printable(capabilities.error().message()));
                         return;
                     }
                     notify(title, body, capabilities.value());
                 });
}

void FreedesktopNotifications::notify(const QString& title, const QString& body,
                                      const QStringList& capabilities) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(serverName, serverPath, serverName, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    // The order and exact D-Bus types matter, hence the casts: 0 as an unsigned id replaces no
    // earlier notice, the empty list offers no actions, and -1 leaves the display time to the
    // server. Only the body is escaped, as the title is not read as markup.
    message << applicationName << uint(0) << desktopEntry << title << bodyFor(body, capabilities)
            << QStringList() << hints << int(-1);
    whenFinished(QDBusConnection::sessionBus().asyncCall(message, callLimit),
                 [](const QDBusPendingCall& call) {
                     if (call.isError())
                         qCWarning(notificationsLog, "the notice was not shown: %s",
                                   qUtf8Printable(call.error().message()));
                 });
}

} // namespace corvelle
