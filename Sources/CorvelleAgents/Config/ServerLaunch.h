#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvelle {

// The original launch read back from an entry that runs `corvelle-agent proxy`.
struct WrappedServerEntry {
    std::optional<std::string> connectorID;
    std::string command;
    std::vector<std::string> arguments;

    // The command is the agent tool or its launcher (any folder) and the first argument is "proxy".
    static bool isProxy(std::string_view command, const std::vector<std::string>& arguments);
    // The connector named among the flags and the command after the separator. Throws
    // ConfigProblem naming `server` when no command follows a separator.
    static WrappedServerEntry parse(const std::vector<std::string>& arguments, const std::string& server);

    bool operator==(const WrappedServerEntry&) const = default;
};

struct ProxyWrapping {
    // The entry with its own "command" and "args" back (no "args" when it had none); every
    // other key kept.
    static nlohmann::json unwrap(const nlohmann::json& entry, const WrappedServerEntry& invocation);
};

// How one server entry of a configuration starts its server.
struct ServerLaunch {
    struct Proxied {
        WrappedServerEntry entry;
        bool operator==(const Proxied&) const = default;
    };
    struct Local {
        std::string command;
        std::vector<std::string> arguments;
        bool operator==(const Local&) const = default;
    };
    struct Remote {
        std::string url;
        bool operator==(const Remote&) const = default;
    };
    struct Unrecognized {
        bool operator==(const Unrecognized&) const = default;
    };
    using Value = std::variant<Proxied, Local, Remote, Unrecognized>;

    Value value;

    ServerLaunch(Proxied launch) : value(std::move(launch)) {}
    ServerLaunch(Local launch) : value(std::move(launch)) {}
    ServerLaunch(Remote launch) : value(std::move(launch)) {}
    ServerLaunch(Unrecognized launch) : value(launch) {}
    // Classifies an entry of any JSON type. Throws ConfigProblem for a wrapping without its
    // original command.
    ServerLaunch(const nlohmann::json& entry, const std::string& name);

    bool operator==(const ServerLaunch&) const = default;
};

} // namespace corvelle
