/*
 * Converts between the service's JSON and the client's types. Outgoing bodies become JSON through
 * the to_json overloads and then bytes through APIJSON::encode; answers go through the strict
 * APIJSON::parse and then the from_json overloads, which nlohmann's get finds by type. Failed
 * decoding surfaces as an exception, whereas parseInternetDate reports a mismatch as an empty
 * optional so that decodeDate can try a second form.
 */
#include "CorvelleEngine/API/APIContract.h"

#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvelleAgents/RawValueTable.h"

#include <stdexcept>

namespace corvelle {

namespace {
// The wire spelling of each code. The array size is part of the type, so a new code needs both a
// row and a higher count.
constexpr RawValueTable<APIErrorCode, 10> errorCodes{{{
    {APIErrorCode::invalidRequest, "invalidRequest"},
    {APIErrorCode::tooLong, "tooLong"},
    {APIErrorCode::unauthorized, "unauthorized"},
    {APIErrorCode::rateLimited, "rateLimited"},
    {APIErrorCode::busy, "busy"},
    {APIErrorCode::refused, "refused"},
    {APIErrorCode::badResponse, "badResponse"},
    {APIErrorCode::upgradeRequired, "upgradeRequired"},
    {APIErrorCode::notFound, "notFound"},
    {APIErrorCode::internal, "internal"},
}}};

// `at` throws for a missing key and `get` for null or another type, so no default value slips
// through.
QString requiredString(const nlohmann::json& json, const char* key) {
    return QString::fromStdString(json.at(key).get<std::string>());
}

void requireObject(const nlohmann::json& json, const char* what) {
    if (!json.is_object())
        throw std::invalid_argument(std::string(what) + " is not an object");
}

// Reads `count` ASCII digits at `at` into `value`; false when one is not a digit.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    // The length is checked before any character is read. On false, `value` may be unset or hold
    // only the leading digits, so callers must not use it.
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}
} // namespace

CORVELLE_RAW_VALUE_FUNCTIONS(APIErrorCode, errorCodes, apiErrorCodeFromRawValue, "service error code")

namespace APIJSON {

// dump throws if a string is not valid UTF-8.
QByteArray encode(const nlohmann::json& value) {
    // nlohmann's objects keep their keys sorted and never escape "/".
    return QByteArray::fromStdString(value.dump());
}

nlohmann::json parse(QByteArrayView bytes) {
    // Strict: a NUL or anything after the value is no answer of the service.
    if (auto document = StrictJSON::parse(std::string_view(bytes.data(), size_t(bytes.size()))))
        return std::move(*document);
    throw std::invalid_argument("not a JSON document");
}

std::optional<QDateTime> parseInternetDate(std::string_view text, bool withFractionalSeconds) {
    // yyyy-MM-ddTHH:mm:ss
    int year, month, day, hour, minute, second;
    // The fixed part takes 19 characters and the zone at least one more, hence 20; this also makes
    // reading text[19] below safe to index.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    size_t at = 19;
    int milliseconds = 0;
    if (withFractionalSeconds) {
        if (text[at] != '.')
            return std::nullopt;
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at + 1)
            return std::nullopt;
        // Keeps three digits, padding with zeros and dropping the rest: ".5" gives 500 and
        // ".123456" gives 123. The test against `end` keeps a short fraction from reading the zone
        // as digits.
        for (size_t i = at + 1; i < at + 4; ++i)
            milliseconds = milliseconds * 10 + (i < end ? text[i] - '0' : 0);
        at = end;
    }
    int offsetSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int hours, minutes;
        if (!digits(text, at + 1, 2, hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, minutes) || hours > 23 || minutes > 59)
            return std::nullopt;
        // "+02:00" gives 7200 and "-05:30" gives -19800, so 10:00:00+02:00 is returned as 08:00:00
        // UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (text[at] == '-' ? -1 : 1);
        // Skips the sign, two digits, the colon and two digits.
        at += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone refuses the whole text.
    if (at != text.size())
        return std::nullopt;
    // The digit checks above accept any number; these types reject impossible ones such as 30
    // February, hour 24 or second 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

QDateTime decodeDate(const nlohmann::json& json) {
    const std::string text = json.get<std::string>();
    // The two forms exclude each other: the first call demands a "." after the seconds and the
    // second demands the zone there, so at most one can match.
    if (auto date = parseInternetDate(text, true))
        return *date;
    if (auto date = parseInternetDate(text, false))
        return *date;
    throw std::invalid_argument("not an ISO 8601 date: " + text);
}

} // namespace APIJSON

// In the initializers the names inside the parentheses are the parameters, which hide the fields
// of the same name; the body needs `this->` for the same reason.
RewriteBody::RewriteBody(WritingKind kind, QString text, QString appName,
                         const std::set<PlaceholderKind>& placeholders, RewriteSource source)
    : kind(QString::fromUtf8(rawValue(kind))), text(std::move(text)), appName(std::move(appName)),
      source(QString::fromUtf8(rawValue(source))) {
    // Walks the fixed list instead of the set, so the order sent does not depend on how the set
    // sorts.
    for (PlaceholderKind placeholder : allPlaceholderKinds)
        if (placeholders.count(placeholder))
            this->placeholders.append(QString::fromUtf8(rawValue(placeholder)));
}

void to_json(nlohmann::json& json, const RewriteBody& body) {
    // Made an array explicitly: a default json value is null, and an empty list would be sent as
    // null instead of [].
    nlohmann::json placeholders = nlohmann::json::array();
    for (const QString& placeholder : body.placeholders)
        placeholders.push_back(placeholder.toStdString());
    json = {{"kind", body.kind.toStdString()},
            {"text", body.text.toStdString()},
            {"appName", body.appName.toStdString()},
            {"placeholders", std::move(placeholders)},
            {"source", body.source.toStdString()}};
}

void to_json(nlohmann::json& json, const ExchangeBody& body) {
    json = {{"code", body.code.toStdString()}, {"codeVerifier", body.codeVerifier.toStdString()}};
}

// Fields are filled one by one, so a throw midway leaves a partly filled session; APIJSON::decode
// never returns it.
void from_json(const nlohmann::json& json, APISession& session) {
    requireObject(json, "session");
    session.sessionToken = requiredString(json, "sessionToken");
    session.accessToken = requiredString(json, "accessToken");
    session.accessTokenExpiresAt = APIJSON::decodeDate(json.at("accessTokenExpiresAt"));
    session.accountCreated = json.at("accountCreated").get<bool>();
}

void from_json(const nlohmann::json& json, APIErrorBody::Detail& detail) {
    requireObject(json, "error");
    detail.code = json.at("code").get<APIErrorCode>();
    detail.message = requiredString(json, "message");
}

void from_json(const nlohmann::json& json, APIErrorBody& body) {
    requireObject(json, "error body");
    // Uses the Detail overload above, so a bad code or message fails the whole body.
    body.error = json.at("error").get<APIErrorBody::Detail>();
}

} // namespace corvelle
