#include "CorvellePlatform/Linux/QtTrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QSystemTrayIcon>

namespace corvelle {

namespace {

Q_LOGGING_CATEGORY(trayLog, "corvelle.tray")

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

bool isTimeout(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

} // namespace

QtTrayIcon::QtTrayIcon(std::chrono::milliseconds lookUpLimit) : lookUpLimit_(lookUpLimit) {}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::show() {
    if (host_ != TrayHost::unknown || lookingUp_)
        return;
    lookingUp_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered on the next turn, like every other look-up.
        QMetaObject::invokeMethod(
            this, [this] { decide(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, int(lookUpLimit_.count())), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) {
            decide(reply.value().variant().toBool());
        } else if (isTimeout(reply.error())) {
            qCWarning(trayLog) << "The tray's watcher did not answer; Corvelle runs without a tray icon.";
            decide(std::nullopt);
        } else {
            decide(false); // no watcher on the bus
        }
    });
}

void QtTrayIcon::decide(std::optional<bool> statusNotifierHost) {
    lookingUp_ = false;
    if (!statusNotifierHost) {
        // Qt's own check would now block the main thread on the same silent watcher.
        host_ = TrayHost::none;
        emit hostKnown(host_);
        return;
    }
    // Qt asks the same two questions, synchronously: the watcher has just answered, and the
    // X display's tray selection is a local round trip.
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    host_ = !available ? TrayHost::none : *statusNotifierHost ? TrayHost::statusNotifier : TrayHost::xembed;
    qCInfo(trayLog) << "Tray host:" << rawValue(host_).data();

    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setIcon(icon_);
    tray_->setToolTip(toolTip_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click has already activated once with its first click.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
            return;
        TrayActivation activation;
        activation.iconGeometry = iconGeometry();
        activation.pointer = QCursor::pos();
        emit activated(activation);
    });
    // Also without a host: an XEmbed tray that starts later takes the icon in. Qt refuses to show
    // an icon without a picture, so that waits for the first one.
    if (!icon_.isNull())
        tray_->show();
    emit hostKnown(host_);
}

std::optional<QRect> QtTrayIcon::iconGeometry() const {
    if (!tray_)
        return std::nullopt;
    const QRect geometry = tray_->geometry();
    if (!geometry.isValid() || geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

void QtTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    if (!tray_)
        return;
    tray_->setIcon(icon);
    if (!icon.isNull() && !tray_->isVisible())
        tray_->show();
}

void QtTrayIcon::setToolTip(const QString& text) {
    toolTip_ = text;
    if (tray_)
        tray_->setToolTip(text);
}

} // namespace corvelle
