#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace corvelle {

// A polished agent message waiting for the user's choice until its deadline.
struct AgentReview {
    QUuid id; // fresh for every review
    AgentTool agent = AgentTool::claudeCode;
    QString connectorName;
    QString original;
    QString polished;
    QString rationale;
    QDateTime deadline;

    QList<DiffSegment> diff() const { return WordDiff::diff(original, polished); }

    bool operator==(const AgentReview&) const = default;
};

enum class AgentReviewChoice { polished, original, timedOut };

} // namespace corvelle
