#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Wire/AgentWire.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace corvelle {

// The latest send-tool report per agent tool and server, in memory only. reports is published:
// reportsChanged is emitted before each change is stored. Main thread only.
class AgentToolsReports : public QObject {
    Q_OBJECT
public:
    using Reports = std::map<QString, AgentWire::ToolsReport>;

    explicit AgentToolsReports(QObject* parent = nullptr) : QObject(parent) {}
    static AgentToolsReports& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AgentToolsReports> instance);

    const Reports& reports() const { return reports_; }

    // Replaces any earlier report of the same agent tool and server.
    void record(const AgentWire::ToolsReport& report);
    // Exact server name, letter case included.
    std::optional<AgentWire::ToolsReport> report(AgentTool agent, const QString& server) const;

    // The agent tool's raw value, "/" and the server name as given.
    static QString key(AgentTool agent, const QString& server);

signals:
    void willChange();
    void reportsChanged(const corvelle::AgentToolsReports::Reports& reports);

private:
    Reports reports_;
};

} // namespace corvelle
