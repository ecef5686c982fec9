/*
 * Follows two desktop settings over the session bus and turns them into a dark preference and a
 * reduced-motion flag. The constructor subscribes before it reads, so that a change between the
 * two steps is not lost. Replies to the reads and later change signals meet in apply, which stores
 * a value and emits a signal if it differs from the one held. Without a session bus neither step
 * runs and the defaults stand.
 */
#include "CorvellePlatform/Linux/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QTimer>

namespace corvelle {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");

Q_LOGGING_CATEGORY(appearanceLog, "corvelle.appearance")

// The portal wraps values in one or two variants, depending on its version.
QVariant unwrap(QVariant value) {
    // The exact type check ends the loop at the first value that is not itself a QDBusVariant,
    // whatever it could be converted to.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

DesktopAppearance::DesktopAppearance() {
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    subscribe(0);
    readValues();
}

void DesktopAppearance::subscribe(int attempt) {
    // The slot is matched by its signature as text at run time, so renaming settingChanged or
    // changing its parameters must be repeated here; the compiler does not notice a mismatch.
    if (QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        // What changed while the subscription was refused.
        if (attempt > 0)
            readValues();
        return;
    }
    // On a busy machine Qt's bus connection now and then refuses the subscription; without it every
    // later change of the desktop would be missed, so it is asked again.
    if (attempt < 10) {
        // The wait doubles from 100 ms to 1600 ms and then stays there: 100, 200, 400, 800, then
        // six times 1600, about 11 seconds for eleven attempts in all. With this object as
        // context, a pending retry lapses when it is destroyed.
        QTimer::singleShot(std::chrono::milliseconds(100 << std::min(attempt, 4)), this,
                           [this, attempt] { subscribe(attempt + 1); });
        return;
    }
    qCWarning(appearanceLog) << "The settings portal's changes cannot be followed: the bus refused"
                             << attempt + 1 << "times";
}

void DesktopAppearance::readValues() {
    read(appearanceNamespace, QStringLiteral("color-scheme"));
    read(interfaceNamespace, QStringLiteral("enable-animations"));
}

void DesktopAppearance::read(const QString& nameSpace, const QString& key) {
    // Asynchronous: start-up never waits for a portal that is slow or absent.
    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << nameSpace << key;
    // The watcher is a child of this object, so it goes with it if no reply has come by then;
    // otherwise it deletes itself once finished. A call unanswered after 2000 ms finishes as an
    // error.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        QDBusPendingReply<QVariant> reply = *watcher;
        // An error leaves the value as it was, so prefersDark keeps using the palette if no colour
        // scheme ever arrived.
        if (!reply.isError())
            apply(nameSpace, key, unwrap(reply.value()));
    });
}

void DesktopAppearance::settingChanged(const QString& nameSpace, const QString& key,
                                       const QDBusVariant& value) {
    apply(nameSpace, key, unwrap(value.variant()));
}

void DesktopAppearance::apply(const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace == appearanceNamespace && key == QLatin1String("color-scheme")) {
        // Any value but 1 counts as not dark. It is still stored, and from then on the palette is
        // no longer consulted.
        const bool dark = value.toUInt() == 1;
        // An empty portalDark_ differs from both true and false, so the first answer emits the
        // signal even when the palette had led to the same result.
        if (portalDark_ != dark) {
            portalDark_ = dark;
            emit colorSchemeChanged();
        }
    } else if (nameSpace == interfaceNamespace && key == QLatin1String("enable-animations")) {
        // The setting's sense is reversed: animations off means reduce motion. As the flag starts
        // out false, a first answer of "on" emits nothing.
        const bool reduce = !value.toBool();
        if (reduce != reduceMotion_) {
            reduceMotion_ = reduce;
            emit displayOptionsChanged();
        }
    }
}

bool DesktopAppearance::prefersDark() const {
    if (portalDark_)
        return *portalDark_;
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    // A window background darker than its text means a dark theme: lightness 40 against 230 gives
    // true. Equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace corvelle
