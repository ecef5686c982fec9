#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Wire/AgentWire.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvelle {

// One agent message the application handled: what the agent wrote, what went out, and why.
struct AgentMessageRecord {
    QUuid id;
    QDateTime date;
    AgentTool agent = AgentTool::claudeCode;
    QString connectorName;
    QString toolName;
    QString original;
    QString sent;
    AgentWire::Outcome outcome = AgentWire::Outcome::polished;
    std::optional<QString> reason;

    QList<DiffSegment> diff() const { return WordDiff::diff(original, sent); }

    bool operator==(const AgentMessageRecord&) const = default;
};

} // namespace corvelle
