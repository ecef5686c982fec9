/*
 * Settles at start-up whether this process becomes the running Corvelle: the claim is tried first,
 * and only its winner registers the scheme handler and takes the callback itself.
 */
#include "InstanceStart.h"

#include "CorvellePlatform/Platform.h"

#include <cstdio>

namespace corvelle::InstanceStart {

std::optional<QUrl> callbackArgument(const QStringList& arguments) {
    // mid(1) skips the program's name and gives an empty list when nothing follows it.
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == WebAuthentication::callbackScheme())
            return url;
    }
    return std::nullopt;
}

std::optional<int> claimOrHandOver(const Platform& platform, const std::optional<QUrl>& callback,
                                   const QString& program) {
    // A lost claim always ends this process, with status 1 only when a callback was present and
    // could not be delivered.
    if (!platform.singleInstance->claim()) {
        if (!callback) {
            std::puts("Corvelle is already running.");
            return 0;
        }
        if (platform.singleInstance->handOver(*callback))
            return 0;
        std::fputs("Corvelle: could not hand the sign-in over to the running Corvelle.\n", stderr);
        return 1;
    }
    // Registered at every start, so the handler follows the program when it moves.
    platform.schemeHandlers->registerHandler(program);
    if (callback)
        platform.webAuthentication->receive(*callback);
    return std::nullopt;
}

} // namespace corvelle::InstanceStart
