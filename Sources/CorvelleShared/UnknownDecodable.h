#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvelle {

// Reads a string-backed enumeration from the service so that values added there later
// never break decoding: any string it does not know becomes `unknown`. A value that is not
// a string is still an error.
template <typename E>
E decodeOrUnknown(const nlohmann::json& json, std::optional<E> (*fromRawValue)(std::string_view), E unknown) {
    const auto* raw = json.get_ptr<const std::string*>();
    if (!raw)
        throw std::invalid_argument("expected a string, got " + json.dump());
    return fromRawValue(*raw).value_or(unknown);
}

} // namespace corvelle
