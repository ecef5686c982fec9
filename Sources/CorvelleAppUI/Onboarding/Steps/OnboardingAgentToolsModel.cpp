/*
 * Keeps a row for each agent tool, with the state last read from the control and the error of the
 * last switch. The rows are built once; after that every switch, single or for all tools, goes
 * through the control and then a refresh of that row, so a row shows what the control reports and
 * not what was asked for.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentToolsModel.h"

#include "CorvelleAppUI/Coordinators/AgentCoordinator.h"

#include <QLocale>
#include <exception>
#include <filesystem>

namespace corvelle {

namespace {

// The connectors of the servers `counts` takes, each once, in server order.
QStringList namesOf(const std::vector<ConfiguredServer>& servers, auto&& counts) {
    QStringList names;
    for (const ConfiguredServer& server : servers) {
        const QString name = QString::fromStdString(server.connector.name);
        if (counts(server.coverage) && !names.contains(name))
            names.append(name);
    }
    return names;
}

QString joined(const QStringList& names) {
    return AgentCoordinator::joinedList(names, QLocale().name().toStdString());
}

QString messageOf(const std::exception& error) {
    return QString::fromStdString(error.what());
}

} // namespace

bool OnboardingAgentToolsModel::Row::isOn() const {
    const auto* ready = std::get_if<AgentToolState::Ready>(&state.value);
    return ready && ready->isOn;
}

// An unreadable file is named with its reason, a ready tool lists its connectors, and any other
// state reads as not found.
QString OnboardingAgentToolsModel::Row::detail() const {
    if (const auto* unreadable = std::get_if<AgentToolState::Unreadable>(&state.value))
        return QStringLiteral("Can’t read ") + QString::fromStdString(unreadable->file.filename().string()) +
               QStringLiteral(": ") + QString::fromStdString(unreadable->reason);
    if (const auto* ready = std::get_if<AgentToolState::Ready>(&state.value))
        return connectorSummary(ready->servers);
    return QStringLiteral("Not found on this computer");
}

// Covered connectors win: with one covered and one remote, only the covered one is named. The
// plural goes by distinct names, so two servers of one connector still read "connector".
QString OnboardingAgentToolsModel::Row::connectorSummary(const std::vector<ConfiguredServer>& servers) {
    const QStringList covered = namesOf(
        servers, [](ServerCoverage coverage) { return coverage != ServerCoverage::remoteUnsupported; });
    if (!covered.isEmpty())
        return joined(covered) +
               (covered.size() == 1 ? QStringLiteral(" connector") : QStringLiteral(" connectors"));
    const QStringList remote = namesOf(
        servers, [](ServerCoverage coverage) { return coverage == ServerCoverage::remoteUnsupported; });
    if (!remote.isEmpty())
        return joined(remote) + QStringLiteral(" runs remotely, out of Corvelle’s reach");
    return QStringLiteral("No supported messaging connector yet");
}

// Found tools come first, the others after them, each group in the order of allAgentTools. A later
// refresh changes a row in place and does not sort again.
OnboardingAgentToolsModel::OnboardingAgentToolsModel(AgentToolControlling& control, QObject* parent)
    : QObject(parent), control_(control) {
    std::vector<Row> missing;
    for (AgentTool tool : allAgentTools) {
        Row row{tool, control_.state(tool), std::nullopt};
        (row.isInstalled() ? rows_ : missing).push_back(std::move(row));
    }
    rows_.insert(rows_.end(), missing.begin(), missing.end());
}

bool OnboardingAgentToolsModel::hasFoundTools() const {
    return std::ranges::any_of(rows_, &Row::isInstalled);
}

bool OnboardingAgentToolsModel::offersPolishAll() const {
    return std::ranges::any_of(rows_, [](const Row& row) { return row.isReady() && !row.isOn(); });
}

void OnboardingAgentToolsModel::refresh(AgentTool tool, std::optional<QString> error) {
    const auto row = std::ranges::find(rows_, tool, &Row::tool);
    if (row == rows_.end())
        return;
    row->state = control_.state(tool);
    // Replaced every time, so a switch that succeeds clears the message of an earlier failure.
    row->error = std::move(error);
    emit rowsChanged();
}

void OnboardingAgentToolsModel::setOn(bool on, AgentTool tool) {
    std::optional<QString> error;
    try {
        control_.setOn(on, tool);
    } catch (const std::exception& failure) {
        error = messageOf(failure);
    }
    // Runs after a failure too, so the row shows the tool's actual state beside the error.
    refresh(tool, std::move(error));
}

bool OnboardingAgentToolsModel::polishAll() {
    // A copy, since each switch rewrites rows_ and emits rowsChanged while the loop runs.
    const std::vector<Row> rows = rows_;
    for (const Row& row : rows)
        if (row.isReady() && !row.isOn())
            setOn(true, row.tool);
    // A failed switch does not stop the others; the result is false if a ready tool is still off,
    // and true when there was nothing to turn on.
    return !offersPolishAll();
}

} // namespace corvelle
