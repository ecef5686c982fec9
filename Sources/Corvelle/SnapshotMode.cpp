#include "SnapshotMode.h"

#include "AppDelegate.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Snapshot/SnapshotPlatform.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QStyleFactory>
#include <cstdio>
#include <malloc.h>

namespace corvelle::SnapshotMode {

namespace {

QtMessageHandler passOn = nullptr;

// Qt's complaint that it could not make the runtime folder the snapshot world points it at on
// purpose (see SnapshotPlatform::prepareProcess) is no news, nor is the off-screen platform's that
// it has no window manager to tell the windows' sizes, nor the views' progress notes (standard
// error is for the run's failure); everything else goes on.
void quietAboutTheRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("QStandardPaths: ")) && message.contains(QStringLiteral("'/proc/")))
        return;
    if (message == QStringLiteral("This plugin does not support propagateSizeHints()"))
        return;
    if (type == QtInfoMsg || type == QtDebugMsg)
        return;
    if (passOn)
        passOn(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

int run(const char* program, const QStringList& arguments, const QString& workingFolder) {
    // Every picture is a fresh image of several megabytes, freed by an encoding thread: kept in
    // the heap rather than mapped and unmapped each time, its pages are reused instead of being
    // faulted in and zeroed again (a fifth of the run).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    try {
        SnapshotPlatform::prepareProcess();
    } catch (const SnapshotError& error) {
        std::fprintf(stderr, "Snapshot rendering failed: %s\n", qUtf8Printable(error.description()));
        return 1;
    }
    passOn = qInstallMessageHandler(quietAboutTheRuntimeFolder);
    // Without the command line: Qt would read -platform, -style or -reverse there.
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(AppInfo::name);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(Theme::systemFont(13));
    Platform::install(SnapshotPlatform::services());

    // Only the renderers: the switch is handled before anything else would be made.
    AppDelegate::Parts parts;
    parts.snapshots = SnapshotRenderers::live();
    AppDelegate delegate(std::move(parts));
    return delegate.applicationDidFinishLaunching(arguments, workingFolder).value_or(1);
}

} // namespace corvelle::SnapshotMode
