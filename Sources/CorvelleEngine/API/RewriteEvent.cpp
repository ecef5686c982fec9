/*
 * Turns the data of one stream event into a typed RewriteEvent. decode() first settles the type,
 * then reads the fields which that type needs through helpers that throw on a missing or mistyped
 * field. One catch block turns those exceptions into a single badResponse that names the type. The
 * ranges of tells are checked after that block, so an invalid one keeps its own message.
 */
#include "CorvelleEngine/API/RewriteEvent.h"

#include "CorvelleAgents/Formats/StrictJSON.h"

#include <limits>

namespace corvelle {

namespace {
QString string(const nlohmann::json& json, const char* key) {
    return QString::fromStdString(json.at(key).get<std::string>());
}

// Accepts only whole numbers that fit qint64: 5 and -5 pass, while 5.5 and 9223372036854775808
// throw.
qint64 integer(const nlohmann::json& json, const char* key) {
    const auto& value = json.at(key);
    // is_number_integer() is true for unsigned values as well; those go to the next check, which
    // bounds them before the cast.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned() && value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value.get<quint64>());
    throw std::invalid_argument(std::string(key) + " is not an integer");
}

RewriteEvent::Result result(const nlohmann::json& json) {
    const std::string raw = json.at("result").get<std::string>();
    if (raw == "rewrite")
        return RewriteEvent::Result::rewrite;
    if (raw == "alreadyClear")
        return RewriteEvent::Result::alreadyClear;
    throw std::invalid_argument("unknown result " + raw);
}

struct TellData {
    qint64 start;
    qint64 length;
};
} // namespace

std::optional<RewriteEvent> RewriteEvent::decode(const ServerSentEvent& event) {
    const QByteArray bytes = event.data.toUtf8();
    // Text that does not parse becomes a null value, so it fails the object check below like any
    // other non-object.
    const nlohmann::json data = StrictJSON::parse(std::string_view(bytes.constData(), size_t(bytes.size())))
                                    .value_or(nlohmann::json());
    const auto typeMember = data.is_object() ? data.find("type") : data.end();
    if (!data.is_object() || typeMember == data.end() || !typeMember->is_string())
        throw RewriteError::badResponse(QStringLiteral("a stream event that is not JSON"));
    const std::string type = typeMember->get<std::string>();
    // Returns before any other field is read, so an unknown type is skipped whatever its payload
    // looks like.
    if (type != "tells" && type != "update" && type != "done" && type != "error")
        return std::nullopt;

    std::vector<TellData> tells;
    std::optional<RewriteEvent> decoded;
    try {
        if (type == "tells") {
            const auto& list = data.at("tells");
            if (!list.is_array())
                throw std::invalid_argument("tells is not an array");
            for (const auto& tell : list) {
                if (!tell.is_object())
                    throw std::invalid_argument("a tell is not an object");
                tells.push_back({integer(tell, "start"), integer(tell, "length")});
            }
        } else if (type == "update") {
            decoded = RewriteEvent(Update{string(data, "revised"), string(data, "rationale")});
        } else if (type == "done") {
            decoded = RewriteEvent(Done{result(data), string(data, "revised"), string(data, "rationale")});
        } else {
            decoded = RewriteEvent(Error{data.at("code").get<APIErrorCode>(), string(data, "message")});
        }
    } catch (const std::exception&) {
        throw RewriteError::badResponse(QStringLiteral("a malformed ") + QString::fromStdString(type) +
                                        QStringLiteral(" event"));
    }
    // Only tells leave decoded unset; an empty list goes on from here and yields a Tells without
    // ranges.
    if (decoded)
        return decoded;
    Tells ranges;
    for (const TellData& tell : tells) {
        // Only the lower bounds can be checked here; RewriteStreamReader::read() knows the length
        // of the sent text and checks the upper ones.
        if (tell.start < 0 || tell.length < 1)
            throw RewriteError::badResponse(QStringLiteral("an invalid tell"));
        ranges.ranges.append(TextRange{qsizetype(tell.start), qsizetype(tell.length)});
    }
    return RewriteEvent(std::move(ranges));
}

} // namespace corvelle
