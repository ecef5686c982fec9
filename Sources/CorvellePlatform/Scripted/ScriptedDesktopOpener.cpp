/*
 * Records each URL immediately and answers from the event loop, with accepts_ as it stood when
 * openURL() was called.
 */
#include "CorvellePlatform/Scripted/ScriptedDesktopOpener.h"

#include <QCoreApplication>
#include <QTimer>

namespace corvelle {

void ScriptedDesktopOpener::openURL(const QUrl& url, std::function<void(bool)> done) {
    openedURLs_.append(url);
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), accepted = accepts_] {
        if (done)
            done(accepted);
    });
}

} // namespace corvelle
