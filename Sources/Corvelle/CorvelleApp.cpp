#include "CorvelleApp.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "LaunchOptions.h"
#include "QuitSignals.h"
#include "SnapshotMode.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvelle {

namespace {

// Qt reads names as UTF-8 and puts U+FFFD for other bytes; such a name would be another file.
bool readsBack(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Whether the snapshot folder, as the arguments and the working folder give it, survives being
// read by Qt: false when it would name another folder.
bool snapshotFolderReadsBack(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--render-snapshots") != 0)
            continue;
        const bool given = k + 1 < argc && std::strncmp(argv[k + 1], "--", 2) != 0;
        if (given && !readsBack(argv[k + 1]))
            return false;
        if (given && argv[k + 1][0] == '/')
            return true;
        char* working = ::getcwd(nullptr, 0);
        const bool workingReadsBack = working && readsBack(working);
        std::free(working);
        return workingReadsBack;
    }
    return true;
}

// Without a display Qt ends the process with an abort; Corvelle says why in one line and ends
// with a failure instead.
void failWithoutDisplay(const char* reason) {
    std::fprintf(stderr, "Corvelle: cannot start without a display: %s.\n", reason);
    std::fflush(stderr);
}

// What Qt says while the application object is made, held back: when its platform plug-in
// cannot start (its one fatal message there), the line above is all that is said.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler qtHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void whileOpeningDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category, message});
        return;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const char* displayVariable =
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY";
    const QByteArray display = qgetenv(displayVariable);
    QByteArray reason = "the Qt platform plug-in";
    if (!platform.isEmpty())
        reason += " \"" + platform + '"';
    reason += " could not start";
    if (!display.isEmpty())
        reason += QByteArray(" on ") + displayVariable + "=" + display;
    failWithoutDisplay(reason.constData());
    std::_Exit(1);
}

// Says what was held back, as Qt would have.
void releaseHeldMessages() {
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& message : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qtHandler(message.type, context, message.text);
    }
}

} // namespace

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
    const LaunchOptions options = LaunchOptions::parse(arguments, QDir::currentPath());
    if (options.help) {
        std::fputs(qUtf8Printable(LaunchOptions::usage()), stdout);
        return 0;
    }
    if (const auto& folder = options.renderSnapshots) {
        if (!snapshotFolderReadsBack(argc, argv)) {
            std::fprintf(stderr,
                         "Snapshot rendering failed: Could not create the folder \u201C%s\u201D: its name is "
                         "not UTF-8.\n",
                         qUtf8Printable(*folder));
            return 1;
        }
        return SnapshotMode::run(argv[0], arguments, QDir::currentPath());
    }

    if (const auto platform =
            platformOverride(qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", *platform);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        failWithoutDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }

    qtHandler = qInstallMessageHandler(whileOpeningDisplay);
    GuardedApplication app(argc, argv);
    releaseHeldMessages();
    QCoreApplication::setApplicationName(AppInfo::name);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVELLE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.corvelle.Corvelle"));
    // Corvelle lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Platform::install(Platform::system());
    QuitSignals quitSignals{SIGTERM, SIGINT, SIGHUP};

    AppDelegate delegate(AppDelegate::Parts::live());
    int status = 0;
    if (const auto early =
            delegate.applicationDidFinishLaunching(QCoreApplication::arguments(), QDir::currentPath())) {
        status = *early;
    } else {
        status = app.exec();
        delegate.applicationWillTerminate();
        Platform::current().defaults->flush();
        Platform::current().singleInstance->release();
    }
    // A task still running after the grace (a decoder stuck in a picture) uses the application
    // object and the image plug-ins that returning from here takes down under it; with everything
    // written, the process ends as it is.
    if (!BackgroundWork::finish()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

} // namespace corvelle
