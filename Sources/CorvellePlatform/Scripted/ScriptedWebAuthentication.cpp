/*
 * Records and announces each page opened; a refused one leaves no trace.
 */
#include "CorvellePlatform/Scripted/ScriptedWebAuthentication.h"

namespace corvelle {

bool ScriptedWebAuthentication::openPage(const QUrl& url) {
    if (!opens_)
        return false;
    openedPages_.append(url);
    emit pageOpened(url);
    return true;
}

} // namespace corvelle
