#pragma once

#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Catalog/SendTool.h"

namespace corvelle {

// A tool call recognised as a send call: its connector and the matching send tool.
struct SendToolMatch {
    Connector connector;
    SendTool tool;

    bool operator==(const SendToolMatch&) const = default;
};

} // namespace corvelle
