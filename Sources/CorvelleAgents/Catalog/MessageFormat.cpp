#include "CorvelleAgents/Catalog/MessageFormat.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace corvelle {

std::string_view rawValue(MessageFormat format) {
    return format == MessageFormat::markdown ? "markdown" : "plain";
}

std::optional<MessageFormat> messageFormatFromRawValue(std::string_view raw) {
    if (raw == "plain")
        return MessageFormat::plain;
    if (raw == "markdown")
        return MessageFormat::markdown;
    return std::nullopt;
}

void to_json(nlohmann::json& json, MessageFormat format) {
    json = std::string(rawValue(format));
}

void from_json(const nlohmann::json& json, MessageFormat& format) {
    const auto* raw = json.get_ptr<const std::string*>();
    auto parsed = raw ? messageFormatFromRawValue(*raw) : std::nullopt;
    if (!parsed)
        throw std::invalid_argument("not a message format: " + json.dump());
    format = *parsed;
}

} // namespace corvelle
