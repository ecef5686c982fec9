#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvelle {

// Where the rewrite service is and which application version is announced to it.
struct APIConfiguration {
    using Environment = QMap<QString, QString>;

    static constexpr const char* urlOverrideVariable = "CORVELLE_API_URL";
    static const QUrl& productionURL();

    QUrl baseURL;
    std::optional<QString> appVersion;

    // The running application's configuration, from the given environment.
    static APIConfiguration live(const Environment& environment);
    // The base address: CORVELLE_API_URL when it holds an accepted address, else production.
    // Accepted is an https address with a host, or an http one whose host is this computer
    // (localhost, 127.0.0.0/8, ::1), so tokens and texts never travel in the clear; any other
    // value is ignored with a log line.
    static QUrl baseURLFromEnvironment(const Environment& environment);
    static Environment processEnvironment();

    bool operator==(const APIConfiguration&) const = default;
};

} // namespace corvelle
