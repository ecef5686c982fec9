#pragma once

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Catalog/Connector.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleAgents/Config/MCPServersDocument.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvelle {

// Whether messages sent through a configured server are polished.
enum class ServerCoverage { polished, notPolished, remoteUnsupported };

// One recognised messaging server of a tool's configuration; its identity is its name.
struct ConfiguredServer {
    std::string name;
    Connector connector;
    ServerCoverage coverage = ServerCoverage::notPolished;
    bool isRemote = false;

    const std::string& id() const { return name; }
    bool operator==(const ConfiguredServer&) const = default;
};

// What a tool's configuration says: not installed, ready (with its messaging servers and
// whether polishing is on), or unreadable until the user repairs the file.
struct AgentToolState {
    struct Unreadable {
        std::filesystem::path file;
        std::string reason;
        bool operator==(const Unreadable&) const = default;
    };
    struct Ready {
        bool isOn = false;
        std::vector<ConfiguredServer> servers;
        bool operator==(const Ready&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    using Value = std::variant<Unreadable, Ready, NotInstalled>;

    Value value;

    static AgentToolState unreadable(std::filesystem::path file, std::string reason) {
        return {Unreadable{std::move(file), std::move(reason)}};
    }
    static AgentToolState ready(bool isOn, std::vector<ConfiguredServer> servers) {
        return {Ready{isOn, std::move(servers)}};
    }
    static AgentToolState notInstalled() { return {NotInstalled{}}; }

    bool operator==(const AgentToolState&) const = default;
};

// One tool's configuration editor. Adapters hold no state; a new one serves each call.
class AgentToolAdapter {
public:
    virtual ~AgentToolAdapter() = default;
    // Never throws: every problem is folded into the state.
    virtual AgentToolState state() const = 0;
    // The names of servers this call newly covered. Throws AgentConfigError or
    // std::filesystem::filesystem_error and then leaves the configuration unchanged.
    virtual std::vector<std::string> turnOn() const = 0;
    virtual void turnOff() const = 0;
};

// A tool whose MCP servers live in one JSON file: its recognised local messaging servers are
// wrapped so that they start behind the launcher.
class ServersFileAdapter : public AgentToolAdapter {
public:
    ServersFileAdapter(AgentTool tool, std::filesystem::path installFolder, JSONConfigFile file,
                       MCPServersDocument document, AgentPaths paths);

    AgentToolState state() const override;
    std::vector<std::string> turnOn() const override;
    void turnOff() const override;

    AgentTool tool;
    std::filesystem::path installFolder;
    JSONConfigFile file;
    MCPServersDocument document;
    AgentPaths paths;

private:
    std::filesystem::path backup() const { return paths.configBackup(file.path, tool); }
};

// A folder, or a link to one.
bool isExistingFolder(const std::filesystem::path& path);

} // namespace corvelle
