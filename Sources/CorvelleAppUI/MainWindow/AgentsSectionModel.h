#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"
#include "CorvelleAppUI/Support/NextTurnCall.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>

namespace corvelle {

class AgentToolControlling;
class AppSettings;

// The AI Agents page's model: each tool's state as the control last reported it, the message of
// each tool's last failed or ineffective switch, and the tools that must be restarted because a
// switch here changed their servers. It reloads every state at creation and after every change
// of the settings (on a later turn of the event loop, once the settings hold the new values).
// `changed` follows every change of the three, after it is stored. Main thread only.
class AgentsSectionModel : public QObject {
    Q_OBJECT
public:
    // `settings` is followed for reloads; the shared settings when none is given. Both the control
    // and the settings must outlive the model.
    explicit AgentsSectionModel(std::shared_ptr<AgentToolControlling> control,
                                AppSettings* settings = nullptr, QObject* parent = nullptr);

    // Reads every tool's state anew and publishes them as one change.
    void reload();
    // The last reported state; not installed for a tool never read.
    AgentToolState state(AgentTool tool) const;
    // Switches polishing through the control and records the outcome; never throws.
    void setOn(bool on, AgentTool tool);

    const std::map<AgentTool, AgentToolState>& states() const { return states_; }
    const std::map<AgentTool, QString>& errors() const { return errors_; }
    const std::set<AgentTool>& needsRestart() const { return needsRestart_; }
    AgentToolControlling& control() const { return *control_; }

signals:
    void changed();

private:
    void noteRestart(AgentTool tool, const AgentToolState& before, const AgentToolState& after);

    std::map<AgentTool, AgentToolState> states_;
    std::map<AgentTool, QString> errors_;
    std::set<AgentTool> needsRestart_;
    std::shared_ptr<AgentToolControlling> control_;
    NextTurnCall reloadCall_{this, [this] { reload(); }};
};

} // namespace corvelle
