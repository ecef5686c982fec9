#include "CorvellePlatform/WebAuthentication.h"

#include <QLoggingCategory>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(webAuthenticationLog, "corvelle.signin")
}

void WebAuthentication::receive(const QUrl& url) {
    // The address is never logged: it carries a one-time sign-in code.
    if (!url.isValid() || url.scheme() != callbackScheme()) {
        qCInfo(webAuthenticationLog, "dropped an address that is not a sign-in callback");
        return;
    }
    emit callbackReceived(url);
}

} // namespace corvelle
