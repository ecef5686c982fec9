#include "CorvelleApp.h"

#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "LaunchOptions.h"
#include "QuitSignals.h"
#include "SnapshotMode.h"

#include <QDir>
#include <csignal>
#include <cstdio>

namespace corvelle {

std::optional<QByteArray> CorvelleApp::platformOverride(const QByteArray& waylandDisplay,
                                                        const QByteArray& display,
                                                        const QByteArray& qtPlatform) {
    if (waylandDisplay.isEmpty() || display.isEmpty())
        return std::nullopt;
    if (!qtPlatform.isEmpty() && !qtPlatform.startsWith("wayland"))
        return std::nullopt;
    return QByteArray("xcb");
}

int CorvelleApp::main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Snapshots are drawn in a world of their own, set up before Qt reads anything.
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments.append(QString::fromLocal8Bit(argv[k]));
    if (LaunchOptions::parse(arguments, QDir::currentPath()).renderSnapshots)
        return SnapshotMode::run(argv[0], arguments, QDir::currentPath());

    if (const auto platform =
            platformOverride(qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", *platform);

    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(AppInfo::name);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVELLE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.corvelle.Corvelle"));
    // Corvelle lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Platform::install(Platform::system());
    QuitSignals quitSignals{SIGTERM, SIGINT, SIGHUP};

    AppDelegate delegate(AppDelegate::Parts::live());
    if (const auto status =
            delegate.applicationDidFinishLaunching(QCoreApplication::arguments(), QDir::currentPath()))
        return *status;
    const int status = app.exec();
    delegate.applicationWillTerminate();
    Platform::current().defaults->flush();
    Platform::current().singleInstance->release();
    return status;
}

} // namespace corvelle
