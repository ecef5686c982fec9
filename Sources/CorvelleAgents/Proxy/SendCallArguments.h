#pragma once

#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Catalog/SendToolMatch.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// A tool call recognised as a known send call with a usable message text.
struct SendCallArguments {
    SendToolMatch match;
    // Never empty; white space alone is accepted.
    std::string text;
    // The call also carries a non-empty formatted copy of the message.
    bool hasFormattedVersion = false;

    // Nothing unless some connector of `among` has a send tool for the call and the
    // tool's text field holds a non-empty string. `arguments` is the call's arguments object.
    static std::optional<SendCallArguments> recognize(std::string_view toolName,
                                                      const nlohmann::json& arguments,
                                                      const std::vector<Connector>& among);

    bool operator==(const SendCallArguments&) const = default;
};

} // namespace corvelle
