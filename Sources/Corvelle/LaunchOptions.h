#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace corvelle {

// What `corvelle` was started with. Each switch is matched as a whole argument, exactly, anywhere
// in the list (the program's own name first is skipped).
struct LaunchOptions {
    // --render-snapshots [dir]: the folder, made absolute against the working folder;
    // "build/snapshots" when no folder follows or the next argument begins with "--".
    std::optional<QString> renderSnapshots;
    bool overlayDemo = false;
    bool onboarding = false;
    // --help: print usage() and end.
    bool help = false;
    // The first argument that is an address of the callback scheme (the browser's sign-in
    // callback).
    std::optional<QUrl> callback;

    static LaunchOptions parse(const QStringList& arguments, const QString& workingFolder);
    // What --help prints: the switches above.
    static QString usage();
};

} // namespace corvelle
