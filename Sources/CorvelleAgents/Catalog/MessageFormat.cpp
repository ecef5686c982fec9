#include "CorvelleAgents/Catalog/MessageFormat.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<MessageFormat, 2> rawValues{
    {{{MessageFormat::plain, "plain"}, {MessageFormat::markdown, "markdown"}}}};
} // namespace

std::string_view rawValue(MessageFormat format) {
    return rawValues.raw(format);
}

std::optional<MessageFormat> messageFormatFromRawValue(std::string_view raw) {
    return rawValues.parse(raw);
}

void to_json(nlohmann::json& json, MessageFormat format) {
    rawValues.encode(json, format);
}

void from_json(const nlohmann::json& json, MessageFormat& format) {
    rawValues.decode(json, format, "message format");
}

} // namespace corvelle
