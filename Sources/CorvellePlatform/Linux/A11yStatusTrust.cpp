/*
 * Works out whether accessibility can be used by asking the session bus in two steps: first the
 * IsEnabled switch, then, if it is on, whether the accessibility bus has an address. Both steps
 * end in finish(), which stores the answer, emits it and starts another read if one was asked for
 * meanwhile. The reading_ and readAgain_ flags keep reads from overlapping, so signals, owner
 * changes and request() can all call refresh() freely.
 */
#include "CorvellePlatform/Linux/A11yStatusTrust.h"

#include "CorvellePlatform/Linux/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <functional>

namespace corvelle {

Q_LOGGING_CATEGORY(trustLog, "corvelle.accessibility.trust")

namespace {
const QString launcher = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Applies to each call, so a read that needs both Get and GetAddress can take about 4 s before it
// answers.
constexpr int callLimit = 2000; // ms

// Carries the two arguments Get and Set have in common, interface and property name; request()
// appends the new value as the third.
QDBusMessage isEnabledCall(const QString& method) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(launcher, launcherPath, propertiesInterface, method);
    message << statusInterface << QStringLiteral("IsEnabled");
    return message;
}
} // namespace

A11yStatusTrust::A11yStatusTrust() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Without the signal a change is still found, by the next poll rather than at once.
        if (!bus.connect(launcher, launcherPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                         this, SLOT(propertiesChanged(QString, QVariantMap, QStringList))))
            qCWarning(trustLog) << "The accessibility switch's changes are not signalled: the bus refused "
                                   "the subscription; they are found by polling";
        auto* watcher =
            new QDBusServiceWatcher(launcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &A11yStatusTrust::refresh);
    }
    // Read after subscribing, so a switch flipped while this read is under way still triggers
    // another.
    refresh();
}

void A11yStatusTrust::whenFinished(const QDBusPendingCall& call,
                                   std::function<void(const QDBusPendingCall&)> then) {
    // Being a child of this object, the watcher goes away with it, and `then` cannot run on a
    // destroyed A11yStatusTrust.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        // Deleted later, not here: the watcher is still emitting finished, and `then` reads the
        // reply from it.
        watcher->deleteLater();
        then(*watcher);
    });
}

void A11yStatusTrust::refresh() {
    // Requests during a read collapse into one: three calls while a reply is pending set the same
    // flag and lead to a single further read, which sees the newest state.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered from the event loop like every other read.
        QMetaObject::invokeMethod(
            this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    whenFinished(bus.asyncCall(isEnabledCall(QStringLiteral("Get")), callLimit),
                 [this](const QDBusPendingCall& call) {
                     const QDBusPendingReply<QDBusVariant> reply(call);
                     // An error, a time-out and a switch that is off all end the read here,
                     // without asking for the address.
                     if (reply.isError() || !reply.value().variant().toBool()) {
                         finish(false);
                         return;
                     }
                     readReachability();
                 });
}

void A11yStatusTrust::readReachability() {
    // An address given in the environment makes the question to the launcher unnecessary.
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        finish(true);
        return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(launcher, launcherPath, launcher, QStringLiteral("GetAddress"));
    whenFinished(QDBusConnection::sessionBus().asyncCall(message, callLimit),
                 [this](const QDBusPendingCall& call) {
                     const QDBusPendingReply<QString> reply(call);
                     finish(!reply.isError() && !reply.value().isEmpty());
                 });
}

void A11yStatusTrust::finish(bool trusted) {
    // Cleared before the signal, so a slot that calls refresh() starts a new read instead of only
    // setting readAgain_.
    reading_ = false;
    trusted_ = trusted;
    hasAnswered_ = true;
    emit answered(trusted);
    if (std::exchange(readAgain_, false))
        refresh();
}

void A11yStatusTrust::request() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        refresh();
        return;
    }
    QDBusMessage message = isEnabledCall(QStringLiteral("Set"));
    // Set takes a variant, hence the QDBusVariant wrapper around the bool. The reply is not
    // examined: the read that follows tells whether the switch is really on.
    message << QVariant::fromValue(QDBusVariant(true));
    // Toolkits that started before the switch export their fields from their next start (Qt) or
    // always did (GTK 3).
    whenFinished(bus.asyncCall(message, callLimit), [this](const QDBusPendingCall&) { refresh(); });
}

bool A11yStatusTrust::openSettings() {
    return DesktopSettings::open(DesktopSettings::Panel::accessibility);
}

void A11yStatusTrust::propertiesChanged(const QString& interface, const QVariantMap&, const QStringList&) {
    // The signal covers whichever interface changed on that path; the new values are ignored and
    // read afresh.
    if (interface == statusInterface)
        refresh();
}

} // namespace corvelle
