#pragma once

#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Catalog/SendToolMatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// The built-in table of messaging connectors. Everything is built once, on first use
// from any thread, and never changes; every lookup returns the first connector that fits.
namespace ConnectorCatalog {

// The six connectors: Slack, Gmail, Discord, Teams, WhatsApp, Telegram.
const std::vector<Connector>& all();
const Connector& slack();
const Connector& gmail();
const Connector& discord();
const Connector& teams();
const Connector& whatsApp();
const Connector& telegram();

// The eight mail keys that the hosted Gmail tools' known fields are built from.
const FieldSet& gmailMessageFields();

// Exact, case-sensitive id.
std::optional<Connector> connectorWithID(std::string_view id);
// The connector of a local server whose pattern occurs inside one word of the command line.
std::optional<Connector> connector(std::string_view command, const std::vector<std::string>& arguments);
// The connector of a hosted server whose pattern occurs in the URL.
std::optional<Connector> connectorWithURL(std::string_view url);

// Whether some connector has a send tool of this name (exact, case-sensitive). Answered
// without building the catalog, for callers that mostly see other tools.
bool namesSendTool(std::string_view toolName);

// The first of `among`, in order, that has a send tool for the call, with that tool.
std::optional<SendToolMatch> match(std::string_view toolName, const FieldSet& fields,
                                   const std::vector<Connector>& among);

} // namespace ConnectorCatalog
} // namespace corvelle
