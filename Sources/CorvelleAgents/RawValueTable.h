#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace corvelle {

// The raw values of a string-backed enumeration, in declaration order. Its JSON form is the
// raw value; decoding any other value throws std::invalid_argument naming `what`.
template <typename E, std::size_t N> struct RawValueTable {
    std::array<std::pair<E, std::string_view>, N> entries;

    std::string_view raw(E value) const {
        for (const auto& [e, r] : entries)
            if (e == value)
                return r;
        return {};
    }
    std::optional<E> parse(std::string_view raw) const {
        for (const auto& [e, r] : entries)
            if (r == raw)
                return e;
        return std::nullopt;
    }
    void encode(nlohmann::json& json, E value) const { json = std::string(raw(value)); }
    void decode(const nlohmann::json& json, E& value, std::string_view what) const {
        const auto* text = json.get_ptr<const std::string*>();
        auto parsed = text ? parse(*text) : std::nullopt;
        if (!parsed)
            throw std::invalid_argument("not a " + std::string(what) + ": " + json.dump());
        value = *parsed;
    }
};

} // namespace corvelle

// Defines the four functions a string-backed enumeration `E` declares (rawValue, `fromRawValue`,
// to_json and from_json) over its RawValueTable `table`; `what` names it in decoding errors.
#define CORVELLE_RAW_VALUE_FUNCTIONS(E, table, fromRawValue, what)                                           \
    std::string_view rawValue(E value) {                                                                     \
        return table.raw(value);                                                                             \
    }                                                                                                        \
    std::optional<E> fromRawValue(std::string_view raw) {                                                    \
        return table.parse(raw);                                                                             \
    }                                                                                                        \
    void to_json(nlohmann::json& json, E value) {                                                            \
        table.encode(json, value);                                                                           \
    }                                                                                                        \
    void from_json(const nlohmann::json& json, E& value) {                                                   \
        table.decode(json, value, what);                                                                     \
    }
