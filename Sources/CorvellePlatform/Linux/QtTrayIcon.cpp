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

QtTrayIcon::QtTrayIcon(std::chrono::milliseconds lookUpLimit) : lookUpLimit_(lookUpLimit) {
    lookUp();
}

QtTrayIcon::~QtTrayIcon() = default;

// Asked as soon as the service exists, so that the answer is usually in by the time the icon
// goes up.
void QtTrayIcon::lookUp() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer_ = LookUp::noWatcher;
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    lookUp_ = new QDBusPendingCallWatcher(bus.asyncCall(message, int(lookUpLimit_.count())), this);
    connect(lookUp_, &QDBusPendingCallWatcher::finished, this, [this] {
        if (answer_ == LookUp::pending)
            takeAnswer();
        if (showAsked_)
            decide();
    });
}

void QtTrayIcon::takeAnswer() {
    const QDBusPendingReply<QDBusVariant> reply = *lookUp_;
    if (!reply.isError()) {
        answer_ = reply.value().variant().toBool() ? LookUp::host : LookUp::noHost;
    } else if (isTimeout(reply.error())) {
        qCWarning(trayLog) << "The tray's watcher did not answer; Corvelle runs without a tray icon.";
        answer_ = LookUp::silent;
    } else {
        answer_ = LookUp::noWatcher;
    }
    lookUp_->deleteLater();
    lookUp_ = nullptr;
}

void QtTrayIcon::show() {
    if (showAsked_)
        return;
    showAsked_ = true;
    // The bus's thread may have the answer before this thread has heard of it: the icon goes up
    // now then, without waiting for the event loop.
    if (answer_ == LookUp::pending && lookUp_->isFinished())
        takeAnswer();
    if (answer_ != LookUp::pending)
        decide();
}

void QtTrayIcon::decide() {
    if (host_ != TrayHost::unknown)
        return;
    if (answer_ == LookUp::silent) {
        // Qt's own check would now block the main thread on the same silent watcher.
        host_ = TrayHost::none;
        emit hostKnown(host_);
        return;
    }
    // A host the watcher has named is Qt's answer too. Without one, Qt asks the same question
    // again, synchronously (the watcher has just answered), and then the X display's tray
    // selection, a local round trip.
    const bool statusNotifierHost = answer_ == LookUp::host;
    const bool available = statusNotifierHost || QSystemTrayIcon::isSystemTrayAvailable();
    host_ = !available ? TrayHost::none : statusNotifierHost ? TrayHost::statusNotifier : TrayHost::xembed;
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
