/*
 * Chooses the service's base address and pairs it with the application's version. The override is
 * read from a map passed in, not from the process itself, and goes through two checks: its form
 * first, then whether plain http stays on this computer. Failing either falls back to production
 * with a warning instead of an error.
 */
#include "CorvelleEngine/API/APIConfiguration.h"

#include "CorvelleEngine/API/APILog.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QHostAddress>
#include <QProcessEnvironment>

namespace corvelle {

namespace {
bool isLoopbackHost(const QString& host) {
    // Compared by name because QHostAddress only parses literal addresses and looks nothing up;
    // any other host name gives a null address and counts as remote.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

const QUrl& APIConfiguration::productionURL() {
    static const QUrl url(QStringLiteral("https://api.corvelle.app"));
    return url;
}

APIConfiguration APIConfiguration::live(const Environment& environment) {
    return {baseURLFromEnvironment(environment), AppInfo::bundleVersion()};
}

QUrl APIConfiguration::baseURLFromEnvironment(const Environment& environment) {
    const QString value = environment.value(QString::fromLatin1(urlOverrideVariable));
    if (value.isEmpty())
        return productionURL();
    // The scheme as written: QUrl would fold its case.
    const QString scheme = value.left(value.indexOf(u':'));
    const QUrl url(value, QUrl::StrictMode);
    // The value itself is not logged: it may carry credentials.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        qCWarning(apiLog, "%s is not an http or https address with a host; using the production service",
                  urlOverrideVariable);
        return productionURL();
    }
    if (scheme == u"http" && !isLoopbackHost(url.host())) {
        qCWarning(apiLog,
                  "%s is plain http to another computer; only https, or http to this computer, is used. "
                  "Using the production service",
                  urlOverrideVariable);
        return productionURL();
    }
    return url;
}

APIConfiguration::Environment APIConfiguration::processEnvironment() {
    Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

} // namespace corvelle
