/*
 * Decides by name and argument keys whether a call is one of this send tool: the required keys
 * must be there and, if a closed set is given, no others.
 */
#include "CorvelleAgents/Catalog/SendTool.h"

#include <algorithm>

namespace corvelle {

bool SendTool::matches(std::string_view toolName, const FieldSet& fields) const {
    if (toolName != name || !fields.contains(textField))
        return false;
    for (const auto& key : identifyingFields)
        if (!fields.contains(key))
            return false;
    if (knownFields)
        return std::all_of(fields.begin(), fields.end(),
                           [&](const std::string& key) { return knownFields->contains(key); });
    return true;
}

} // namespace corvelle
