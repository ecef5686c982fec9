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

const QUrl& accessibilitySettingsURL() {
    // The security pane of the system settings, opened at its Accessibility list.
    static const QUrl url(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    return url;
}

} // namespace corvelle::AppInfo
