#pragma once

#include "CorvelleAppUI/Support/AgentToolControlling.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace corvelle {

// One row per AI tool for the connect-agents page, found tools first; talks to the agent tool
// switch. The order is fixed when the model is made: refreshes change rows in place. Main thread
// only.
class OnboardingAgentToolsModel : public QObject {
    Q_OBJECT
public:
    struct Row {
        AgentTool tool;
        AgentToolState state;
        // The message of the last failed switch; none after a successful one.
        std::optional<QString> error;

        bool operator==(const Row&) const = default;

        bool isReady() const { return std::holds_alternative<AgentToolState::Ready>(state.value); }
        bool isOn() const;
        bool isInstalled() const {
            return !std::holds_alternative<AgentToolState::NotInstalled>(state.value);
        }
        // The line under the tool's name.
        QString detail() const;
        // What the configured messaging servers amount to: their connectors, else the remote
        // ones out of reach, else none.
        static QString connectorSummary(const std::vector<ConfiguredServer>& servers);
    };

    // The control outlives the model.
    explicit OnboardingAgentToolsModel(AgentToolControlling& control, QObject* parent = nullptr);

    const std::vector<Row>& rows() const { return rows_; }
    AgentToolControlling& control() const { return control_; }

    bool hasFoundTools() const;
    // Some ready tool is off (unreadable and missing tools never count).
    bool offersPolishAll() const;

    // Re-reads the tool's state and records `error` as its message.
    void refresh(AgentTool tool, std::optional<QString> error);
    // Switches the tool as the user asked; a failure shows under the tool and the state read back
    // decides what its switch shows.
    void setOn(bool on, AgentTool tool);
    // Switches every ready tool that is off on, going on past failures; true when afterwards no
    // ready tool is off.
    bool polishAll();

signals:
    void rowsChanged();

private:
    AgentToolControlling& control_;
    std::vector<Row> rows_;
};

} // namespace corvelle
