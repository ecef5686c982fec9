#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace corvelle {

// How a messaging service renders message text; decides what protection leaves untouched.
enum class MessageFormat { plain, markdown };

std::string_view rawValue(MessageFormat format);
std::optional<MessageFormat> messageFormatFromRawValue(std::string_view raw);

// JSON form is the raw value; decoding any other value throws std::invalid_argument.
void to_json(nlohmann::json& json, MessageFormat format);
void from_json(const nlohmann::json& json, MessageFormat& format);

} // namespace corvelle
