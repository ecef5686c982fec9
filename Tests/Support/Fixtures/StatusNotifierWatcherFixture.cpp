// A StatusNotifierWatcher of our own on the session bus, standing in for a desktop's tray host
// (KDE's, or GNOME's AppIndicator extension). By default a host is registered with it, as on such
// a desktop; with --no-host it is a watcher nobody shows items for.
//
// Standard output, one line each, flushed:
//   ready
//   registered <CLOCK_MONOTONIC nanoseconds> <bus name> <object path>
//   unregistered <bus name>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(const QDBusConnection& bus) {
        names_.setConnection(bus);
        names_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&names_, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::gone);
    }

    QStringList registeredItems() const { return items_; }
    bool isHostRegistered() const { return !hosts_.isEmpty(); }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        // Items name either their bus name (the object is at /StatusNotifierItem) or only a path
        // on the caller's own connection.
        QString service = serviceOrPath;
        QString path = QStringLiteral("/StatusNotifierItem");
        if (serviceOrPath.startsWith('/')) {
            service = message().service();
            path = serviceOrPath;
        }
        const QString item = service + path;
        if (!items_.contains(item)) {
            items_ << item;
            names_.addWatchedService(service);
        }
        say(QStringLiteral("registered %1 %2 %3").arg(monotonicNanoseconds()).arg(service, path));
        emit StatusNotifierItemRegistered(item);
    }

    void RegisterStatusNotifierHost(const QString& service) {
        if (!hosts_.contains(service))
            hosts_ << service;
        emit StatusNotifierHostRegistered();
    }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void gone(const QString& service) {
        for (const QString& item : QStringList(items_)) {
            if (item.startsWith(service + '/')) {
                items_.removeAll(item);
                emit StatusNotifierItemUnregistered(item);
            }
        }
        names_.removeWatchedService(service);
        say(QStringLiteral("unregistered %1").arg(service));
    }

    QDBusServiceWatcher names_;
    QStringList items_;
    QStringList hosts_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool withHost = !app.arguments().contains(QStringLiteral("--no-host"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("no session bus\n", stderr);
        return 1;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties)) {
        std::fputs("could not export the watcher\n", stderr);
        return 1;
    }
    if (withHost) {
        const QString host = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(::getpid());
        if (!bus.registerService(host)) {
            std::fputs("could not own the host name\n", stderr);
            return 1;
        }
        watcher.RegisterStatusNotifierHost(host);
    }
    // The watcher's name last: whoever sees it finds the watcher complete.
    if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("could not own the watcher name\n", stderr);
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "StatusNotifierWatcherFixture.moc"
