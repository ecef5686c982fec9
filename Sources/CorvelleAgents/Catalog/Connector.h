#pragma once

#include "CorvelleAgents/Catalog/ConnectorServer.h"
#include "CorvelleAgents/Catalog/MessageFormat.h"
#include "CorvelleAgents/Catalog/SendTool.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// A messaging service whose outgoing messages are polished. Its identity is its id,
// the value of --connector and of connectorID on the agent socket.
struct Connector {
    std::string id;
    std::string name;
    MessageFormat format = MessageFormat::plain;
    std::vector<ConnectorServer> servers;
    // Argument keys that may carry a formatted copy of the message beside the text field.
    std::vector<std::string> formattedVersionFields;

    // The send tools of all servers, in server order.
    std::vector<SendTool> sendTools() const;
    // The first send tool, in sendTools() order, that the call matches.
    std::optional<SendTool> sendTool(std::string_view toolName, const FieldSet& fields) const;

    bool recognizes(std::string_view command, const std::vector<std::string>& arguments) const;
    bool recognizes(std::string_view url) const;

    bool operator==(const Connector&) const = default;
};

} // namespace corvelle
