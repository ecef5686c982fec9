/*
 * Decides whether a tool call is a known send call and takes out its message text. The catalog
 * matches on the tool name and the names of the top-level arguments; the values are looked at only
 * afterwards, first the text field and then any formatted copies.
 */
#include "CorvelleAgents/Proxy/SendCallArguments.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

#include <nlohmann/json.hpp>

namespace corvelle {

namespace {
// Null and empty values say nothing; numbers and truth values count as present.
bool carriesContent(const nlohmann::json& value) {
    if (value.is_null())
        return false;
    if (value.is_string())
        return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return !value.empty();
    return true;
}
} // namespace

std::optional<SendCallArguments> SendCallArguments::recognize(std::string_view toolName,
                                                              const nlohmann::json& arguments,
                                                              const std::vector<Connector>& among) {
    if (!arguments.is_object())
        return std::nullopt;
    FieldSet fields;
    for (const auto& item : arguments.items())
        fields.insert(item.key());

    auto match = ConnectorCatalog::match(toolName, fields, among);
    if (!match)
        return std::nullopt;

    // at throws for an absent key, so this relies on match choosing only a tool whose text field
    // is among the fields given.
    const auto& value = arguments.at(match->tool.textField);
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        return std::nullopt;
    std::string text = value.get<std::string>();

    bool hasFormattedVersion = false;
    // One field with content is enough: "" or [] does not count, while false or 0 does.
    for (const auto& key : match->connector.formattedVersionFields) {
        auto found = arguments.find(key);
        if (found != arguments.end() && carriesContent(*found)) {
            hasFormattedVersion = true;
            break;
        }
    }
    // The match is moved from only here, because the loop above still reads its connector.
    return SendCallArguments{std::move(*match), std::move(text), hasFormattedVersion};
}

} // namespace corvelle
