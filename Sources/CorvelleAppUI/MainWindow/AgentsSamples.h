#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"

#include <QDateTime>
#include <map>
#include <memory>

namespace corvelle {

// The sample AI tools and agent messages of the AI Agents page's snapshot scenes.
namespace AgentsSamples {

using ToolStates = std::map<AgentTool, AgentToolState>;

// Claude Code and Cursor on with their messaging servers, Claude Desktop's file unreadable,
// VS Code off without servers.
const ToolStates& tools();
// Only Claude Code, off without servers; the other tools are not installed.
const ToolStates& notFound();

// A new log that lives in memory only, holding four sample messages dated back from `now`,
// newest first: 4 minutes, 26 minutes, 3 hours and 2 days before it.
std::unique_ptr<AgentMessageLog> log(const QDateTime& now);

} // namespace AgentsSamples
} // namespace corvelle
