#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// The keys of a tool call's arguments object.
using FieldSet = std::set<std::string, std::less<>>;

// One MCP tool that sends a message, and how a call of it is told apart from
// a same-named tool of another server.
struct SendTool {
    std::string name;
    std::string textField;
    std::vector<std::string> identifyingFields;
    // When present, every key such a call may carry; absent accepts any keys.
    std::optional<FieldSet> knownFields;

    // Only key presence counts here; the text value is checked by SendCallArguments.
    bool matches(std::string_view toolName, const FieldSet& fields) const;

    bool operator==(const SendTool&) const = default;
};

} // namespace corvelle
