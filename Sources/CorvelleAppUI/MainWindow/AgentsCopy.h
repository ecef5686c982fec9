#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleShared/AgentReview/AgentReviewMode.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>

namespace corvelle {

// The composed texts of the AI Agents page, shared by the page and the snapshot renderer. None
// holds a no-break space or a typographic apostrophe. Pure.
namespace AgentsCopy {

// Where the AI vendor's web app lives, named by the coverage notes.
inline const QString webAppDomain = QStringLiteral("claude.ai");

// "30 seconds", "1 second", "2 minutes" (from 120 s on, whole minutes).
QString duration(double seconds);
// "A", "A and B", "A, B and C" (no comma before the conjunction); `empty` for no item.
QString list(const QStringList& items, const QString& conjunction, const QString& empty);
// The catalog's connectors: "Slack, Gmail, Discord, Teams, WhatsApp or Telegram".
QString connectorNames();
// "Also covers the claude.ai connectors for Slack and Gmail, with nothing to configure."
QString claudeCodeConnectors();
// What Claude Desktop's chat cannot reach.
QString claudeDesktopCoverage();
// "Restart Cursor to apply."
QString restartNotice(AgentTool tool);
// "Corvelle couldn't change Cursor's configuration: " and the error's description.
QString toggleFailed(AgentTool tool, std::exception_ptr error);
// "Cursor's configuration didn't change, so polishing is still off."
QString toggleDidNotApply(AgentTool tool, bool on);
// The user-facing description of a failed configuration change.
QString errorDescription(std::exception_ptr error);
// A path with the user's home folder written as "~".
QString abbreviatingHome(const QString& path);

} // namespace AgentsCopy

namespace AgentsLogCopy {
// "Clear 1 message?", "Clear 3 messages?"
QString clearTitle(qsizetype count);
} // namespace AgentsLogCopy

// What each review mode does, as the page explains it.
QString agentReviewModeDetail(AgentReviewMode mode);

namespace AgentsSupportRequest {
inline const QString subject = QStringLiteral("Corvelle: please support another AI tool or connector");
// A mailto address to the support address with the subject and a body ending in "Corvelle " and
// the version; a "+" anywhere in it travels as %2B, so it arrives as a plus, not a space.
QUrl url(const QString& version);
} // namespace AgentsSupportRequest

} // namespace corvelle
