#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

namespace corvelle {

// Everything that crosses the wire to the rewrite service: the bodies, the replies, the error
// body and its codes. Decoding follows one rule everywhere: a required key that is missing, null
// or of the wrong JSON type throws (nlohmann's exceptions or std::invalid_argument); keys the
// client does not list are ignored.

// The codes the service refuses a request with.
enum class APIErrorCode {
    invalidRequest,
    tooLong,
    unauthorized,
    rateLimited,
    busy,
    refused,
    badResponse,
    upgradeRequired,
    notFound,
    internal
};
std::string_view rawValue(APIErrorCode code);
std::optional<APIErrorCode> apiErrorCodeFromRawValue(std::string_view raw);
void to_json(nlohmann::json& json, APIErrorCode code);
// An unknown code throws: a body carrying one is no error body of the service.
void from_json(const nlohmann::json& json, APIErrorCode& code);

// The one encoder and decoder of every call.
namespace APIJSON {
// Compact JSON with sorted keys and slashes as they are. Throws nlohmann's type_error for a
// value it cannot write.
QByteArray encode(const nlohmann::json& value);
// Throws std::invalid_argument for bytes that are not one JSON value (a NUL, anything after the
// value or nesting deeper than StrictJSON::maxDepth included).
nlohmann::json parse(QByteArrayView bytes);
template <typename T> T decode(QByteArrayView bytes) {
    return parse(bytes).get<T>();
}
// An RFC 3339 date-time (T, colons, Z or a ±hh:mm zone), tried with fractional seconds first
// and then without. Anything else throws std::invalid_argument("not an ISO 8601 date: <text>").
QDateTime decodeDate(const nlohmann::json& json);
std::optional<QDateTime> parseInternetDate(std::string_view text, bool withFractionalSeconds);
} // namespace APIJSON

// The body of POST /v1/rewrite.
struct RewriteBody {
    QString kind;
    QString text;
    QString appName;
    QStringList placeholders; // "formats" before "secrets", each at most once
    QString source;

    RewriteBody(WritingKind kind, QString text, QString appName,
                const std::set<PlaceholderKind>& placeholders, RewriteSource source);
    bool operator==(const RewriteBody&) const = default;
};
void to_json(nlohmann::json& json, const RewriteBody& body);

// The body of POST /v1/session/exchange.
struct ExchangeBody {
    QString code;
    QString codeVerifier;
    bool operator==(const ExchangeBody&) const = default;
};
void to_json(nlohmann::json& json, const ExchangeBody& body);

// The answer of the code exchange and of a refresh. Holds both tokens: never log it.
struct APISession {
    QString sessionToken;
    QString accessToken;
    QDateTime accessTokenExpiresAt;
    bool accountCreated = false;
    bool operator==(const APISession&) const = default;
};
void from_json(const nlohmann::json& json, APISession& session);

// The body of a refusal the service describes.
struct APIErrorBody {
    struct Detail {
        APIErrorCode code = APIErrorCode::internal;
        QString message; // written for the user
        bool operator==(const Detail&) const = default;
    };
    Detail error;
    bool operator==(const APIErrorBody&) const = default;
};
void from_json(const nlohmann::json& json, APIErrorBody::Detail& detail);
void from_json(const nlohmann::json& json, APIErrorBody& body);

} // namespace corvelle
