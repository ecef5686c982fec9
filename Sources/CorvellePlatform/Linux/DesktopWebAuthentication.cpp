/*
 * Passes the address to Qt's desktop services and returns their verdict.
 */
#include "CorvellePlatform/Linux/DesktopWebAuthentication.h"

#include <QDesktopServices>

namespace corvelle {

bool DesktopWebAuthentication::openPage(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace corvelle
