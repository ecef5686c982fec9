/*
 * Answers the running application's version, treating an empty one as undeclared and showing "dev"
 * in its place.
 */
#include "CorvelleShared/Settings/AppInfo.h"

#include <QCoreApplication>

namespace corvelle::AppInfo {

std::optional<QString> bundleVersion() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

QString version() {
    return bundleVersion().value_or(QStringLiteral("dev"));
}

} // namespace corvelle::AppInfo
