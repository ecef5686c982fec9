#include "CorvellePlatform/WebAuthentication.h"

#include <QLoggingCategory>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(webAuthenticationLog, "corvelle.signin")
}

bool WebAuthentication::receive(const QUrl& url) {
    // The address is never logged: it carries a one-time sign-in code.
    if (!url.isValid() || url.scheme() != callbackScheme()) {
        qCInfo(webAuthenticationLog, "dropped an address that is not a sign-in callback");
        return false;
    }
    // Copied: a taker that ends the sign-in clears itself.
    const CallbackTaker taker = taker_;
    if (!taker || !taker(url)) {
        qCInfo(webAuthenticationLog, "no sign-in is waiting for this address");
        return false;
    }
    emit callbackReceived(url);
    return true;
}

} // namespace corvelle
