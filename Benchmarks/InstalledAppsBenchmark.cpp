// What 35,000 installed desktop entries cost the window: the longest main-thread turn from
// opening the chooser of applications until it lists them all, beside the anchor, one full
// reading of the entries (what the main thread used to do before the chooser could open).
#include "CorvelleAppUI/Settings/SettingsAppChooser.h"
#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopApplications.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "QtBenchmark.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>

namespace {

using namespace corvelle;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The figure is longestTurnMs, the maximum over all rounds of the opening call and of each turn of
// the event loop after it, not the time the library reports for a round.
void chooserOverManyEntries(benchmark::State& state) {
    constexpr int count = 35000;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("share/applications/many");
    for (int i = 0; i < count; ++i) {
        // Padded to five digits (7 becomes 00007), so that the order by name is also the order by
        // number.
        const QString number = QString::number(i).rightJustified(5, '0');
        QFile file(dir.filePath("share/applications/many/app-" + number + ".desktop"));
        file.open(QIODevice::WriteOnly);
        file.write("[Desktop Entry]\nType=Application\nName=App " + number.toUtf8() +
                   "\nExec=app\nIcon=app-" + number.toUtf8() + "\n");
    }
    // Set before the folders are asked for below, so the machine's own entries stay out of the
    // count. The home folder named here is not created.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("share")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")));

    const auto anchorStart = Clock::now();
    const auto read = ApplicationIdentity::readEntries(ApplicationIdentity::applicationFolders());
    const double anchorMs = millisecondsSince(anchorStart);
    // The function goes on after this error, but the loop below then makes no round and
    // longestTurnMs stays 0.
    if (read.entries.size() != count)
        state.SkipWithError("the entries were not all read");

    ScriptedPlatform scripted;
    Platform services = scripted.services();
    // One catalogue serves every round, so what it keeps from one opening is there at the next.
    services.applications = std::make_shared<DesktopApplications>();
    Platform::install(services);
    double longestTurnMs = 0;
    for (auto _ : state) {
        QWidget parent;
        const auto openStart = Clock::now();
        SettingsInstalledApps::chooseApplications(&parent, [](const QStringList&) {});
        longestTurnMs = std::max(longestTurnMs, millisecondsSince(openStart));
        auto* chooser = parent.findChild<SettingsAppChooser*>();
        QElapsedTimer elapsed;
        elapsed.start();
        while (chooser->list()->count() < count && !elapsed.hasExpired(60000)) {
            const auto turnStart = Clock::now();
            // The 5 ms limit only stops further events from being taken; a handler already running
            // is not cut short, so one that blocks for 40 ms shows as a turn of at least 40 ms.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurnMs = std::max(longestTurnMs, millisecondsSince(turnStart));
        }
        chooser->reject();
        // The next opening reads again, as after a change of the folders.
        QFile::remove(dir.filePath("share/applications/touch.desktop"));
        // Removed first, so that opening it creates it anew and changes the folder's modification
        // time; opening a file already there would not.
        QFile touch(dir.filePath("share/applications/touch.desktop"));
        touch.open(QIODevice::WriteOnly);
    }
    // Its two parts: the catalogue's list, then the chooser made of it.
    auto start = Clock::now();
    const auto all = Platform::current().applications->all();
    const double listMs = millisecondsSince(start);
    start = Clock::now();
    // Deleted within the timed span, so chooserMs holds the chooser's destruction as well as its
    // making.
    delete new SettingsAppChooser(all);
    const double chooserMs = millisecondsSince(start);
    Platform::reset();
    state.counters["listMs"] = listMs;
    state.counters["chooserMs"] = chooserMs;
    state.counters["longestTurnMs"] = longestTurnMs;
    state.counters["anchorReadMs"] = anchorMs;
    // A longest turn of 20 ms beside a reading of 2000 ms gives 0.01.
    state.counters["turnPerRead"] = longestTurnMs / anchorMs;
}
// The fixed count spares the library's trial runs, each of which would write the 35,000 files
// again.
BENCHMARK(chooserOverManyEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

CORVELLE_QT_BENCHMARK_MAIN();
