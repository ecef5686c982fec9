#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace corvelle {

// Hands addresses and files to the user's own applications: a mail link to the mail program, a
// file to the file manager. Never blocks the main thread; main thread only.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Opens the address in the application the desktop has for its scheme. `done` runs once,
    // later, on the main thread, with whether an application took it (false when the desktop
    // has none for the scheme or it could not be started).
    virtual void openURL(const QUrl& url, std::function<void(bool accepted)> done) = 0;
    // Shows the file in the file manager with the file selected, or else opens its folder.
    // Failures are logged, not reported.
    virtual void revealFile(const QString& path) = 0;
};

} // namespace corvelle
