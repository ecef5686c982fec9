#pragma once

#include <QString>
#include <QStringList>

namespace corvelle {

// `corvelle --render-snapshots [folder]` in a world of its own: Qt draws off screen with fixed
// fonts, scale and locale, and the services are the snapshot platform's, so nothing else of the
// application starts (no instance is claimed, no scheme registered, no tray shown), nothing is
// written outside the folder, and the user's settings, secrets and AI tools' files are never
// read or touched.
namespace SnapshotMode {

// Sets that world up, makes the Qt application in it and has the delegate render the snapshots;
// gives the process's exit status. `arguments` are the program's (its name first). Call before
// any Qt application exists.
int run(const char* program, const QStringList& arguments, const QString& workingFolder);

} // namespace SnapshotMode
} // namespace corvelle
