#pragma once

#include "CorvelleShared/AgentReview/AgentReview.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvelle {

// The texts of the agent review card.
namespace AgentReviewPresentation {
// "Claude Code wants to send to Slack".
QString title(const AgentReview& review);
// "+2 more" for the reviews waiting behind the shown one; none below two.
std::optional<QString> more(int queueCount);
// "Sends as written in 1:15", counting whole seconds up; "Sending as written…" below one second.
QString countdown(const QDateTime& deadline, const QDateTime& now);
// The seconds left, rounded up.
qint64 secondsLeft(const QDateTime& deadline, const QDateTime& now);
} // namespace AgentReviewPresentation

} // namespace corvelle
