#pragma once

#include "CorvelleAgents/Catalog/SendTool.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvelle {

// One MCP server that reaches a messaging service. Its identity is its name.
struct ConnectorServer {
    // Started as a local program, recognised by a word of its command line.
    struct Local {
        std::vector<std::string> commandPatterns;
        bool operator==(const Local&) const = default;
    };
    // A hosted service, recognised by its URL.
    struct Hosted {
        std::vector<std::string> urlPatterns;
        bool operator==(const Hosted&) const = default;
    };
    using Location = std::variant<Local, Hosted>;

    std::string name;
    Location location;
    std::vector<SendTool> sendTools;

    bool isHosted() const { return std::holds_alternative<Hosted>(location); }

    // A local server whose pattern occurs, case-sensitively, inside one word of
    // the command or its arguments. Words are not split, so a folder name in a path counts.
    bool recognizes(std::string_view command, const std::vector<std::string>& arguments) const;
    // A hosted server whose pattern occurs anywhere in the URL text.
    bool recognizes(std::string_view url) const;

    bool operator==(const ConnectorServer&) const = default;
};

} // namespace corvelle
