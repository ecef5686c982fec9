#include "LaunchOptions.h"

#include "CorvellePlatform/WebAuthentication.h"

#include <QDir>

namespace corvelle {

LaunchOptions LaunchOptions::parse(const QStringList& arguments, const QString& workingFolder) {
    LaunchOptions options;
    const QStringList words = arguments.mid(1);
    if (const qsizetype at = words.indexOf(QStringLiteral("--render-snapshots")); at >= 0) {
        const QString next = words.value(at + 1);
        const QString folder = next.isEmpty() || next.startsWith(QStringLiteral("--"))
                                   ? QStringLiteral("build/snapshots")
                                   : next;
        options.renderSnapshots = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(folder));
    }
    options.overlayDemo = words.contains(QStringLiteral("--overlay-demo"));
    options.onboarding = words.contains(QStringLiteral("--onboarding"));
    for (const QString& word : words) {
        const QUrl url(word, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == WebAuthentication::callbackScheme()) {
            options.callback = url;
            break;
        }
    }
    return options;
}

} // namespace corvelle
