#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"
#include "CorvelleAgents/Wire/AgentWire.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace corvelle {

// How a badge or pill is coloured.
enum class AgentsTone { positive, neutral, caution };

// One configured server as a tool card lists it. Its identity is its name.
struct AgentsServerRow {
    QString name;  // in the tool's configuration
    QString title; // the connector it was recognised as
    QString status;
    AgentsTone tone = AgentsTone::neutral;
    std::optional<QString> note;

    const QString& id() const { return name; }
    bool operator==(const AgentsServerRow&) const = default;
};

// A connector a tool can be polished for, with the names of the servers the tool reaches.
struct AgentsSupportedConnector {
    QString name;
    QString servers; // joined with ", "

    const QString& id() const { return name; }
    // One per catalog connector the tool reaches, in catalog order.
    static QList<AgentsSupportedConnector> all(AgentTool tool);
    bool operator==(const AgentsSupportedConnector&) const = default;
};

// What one AI-tool card shows, from the tool's state and the latest tools reports. Pure.
struct AgentCardContent {
    struct Unreadable {
        QString file;
        QString reason;
        bool operator==(const Unreadable&) const = default;
    };
    struct Ready {
        bool isOn = false;
        QList<AgentsServerRow> rows;
        std::optional<QString> serversNote;
        bool operator==(const Ready&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    using Body = std::variant<Unreadable, Ready, NotInstalled>;
    // The latest report of the card's tool for a server name, or none.
    using ReportLookup = std::function<std::optional<AgentWire::ToolsReport>(const QString& server)>;

    AgentTool tool = AgentTool::claudeCode;
    QString detail;
    Body body;
    std::optional<QString> coverageNote;
    QList<AgentsSupportedConnector> supported;

    AgentCardContent(AgentTool tool, const AgentToolState& state, const ReportLookup& report);

    bool isInstalled() const { return !std::holds_alternative<NotInstalled>(body); }
    bool operator==(const AgentCardContent&) const = default;
};

} // namespace corvelle
