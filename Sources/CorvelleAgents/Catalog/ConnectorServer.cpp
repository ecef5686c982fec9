/*
 * Decides whether a command line or a URL belongs to a server by plain substring search for its
 * patterns; each overload answers false for a server of the other kind.
 */
#include "CorvelleAgents/Catalog/ConnectorServer.h"

#include <algorithm>

namespace corvelle {

namespace {
// An empty list matches nothing, but an empty pattern would occur in every word, so patterns must
// not be empty.
bool containsAny(std::string_view word, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return word.find(pattern) != std::string_view::npos;
    });
}
} // namespace

bool ConnectorServer::recognizes(std::string_view command, const std::vector<std::string>& arguments) const {
    const auto* local = std::get_if<Local>(&location);
    if (!local)
        return false;
    if (containsAny(command, local->commandPatterns))
        return true;
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& word) { return containsAny(word, local->commandPatterns); });
}

bool ConnectorServer::recognizes(std::string_view url) const {
    const auto* hosted = std::get_if<Hosted>(&location);
    return hosted && containsAny(url, hosted->urlPatterns);
}

} // namespace corvelle
