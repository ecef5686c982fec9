#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace corvelle::AppInfo {

inline const QString name = QStringLiteral("Corvelle");
inline const QString tagline = QStringLiteral("Say it clearly, the first time.");
inline const QString bundleIdentifier = QStringLiteral("app.corvelle.Corvelle");
inline const QString supportEmail = QStringLiteral("support@corvelle.app");

// The version the running application declares (QCoreApplication::applicationVersion, set by
// main from the build), read anew at each call; nothing when it declares none.
std::optional<QString> bundleVersion();
// bundleVersion, or "dev".
QString version();

} // namespace corvelle::AppInfo
