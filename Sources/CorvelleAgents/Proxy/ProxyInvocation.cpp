#include "CorvelleAgents/Proxy/ProxyInvocation.h"

namespace corvelle {

std::optional<std::size_t> ProxyInvocation::separatorIndex(const std::vector<std::string>& arguments,
                                                           std::size_t start) {
    for (std::size_t index = start; index < arguments.size(); index += 2)
        if (arguments[index] == "--")
            return index;
    for (std::size_t index = start; index < arguments.size(); ++index)
        if (arguments[index] == "--")
            return index;
    return std::nullopt;
}

} // namespace corvelle
