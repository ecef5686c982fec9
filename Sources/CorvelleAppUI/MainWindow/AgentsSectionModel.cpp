/*
 * Turns answers of the control into stored state and a switch into a recorded outcome. A reload
 * replaces the states alone and leaves error messages and restart marks as they are. A switch
 * reads the tool before and after the call and compares the two to choose the message and the
 * mark.
 */
#include "CorvelleAppUI/MainWindow/AgentsSectionModel.h"

#include "CorvelleAppUI/MainWindow/AgentsCopy.h"
#include "CorvelleAppUI/Support/AgentToolControlling.h"
#include "CorvelleShared/Settings/AppSettings.h"

#include <optional>
#include <vector>

namespace corvelle {

namespace {
// No value for a state other than Ready, which is not equal to an empty list: a tool that becomes
// ready without servers counts as changed.
std::optional<std::vector<ConfiguredServer>> servers(const AgentToolState& state) {
    if (const auto* ready = std::get_if<AgentToolState::Ready>(&state.value))
        return ready->servers;
    return std::nullopt;
}
} // namespace

AgentsSectionModel::AgentsSectionModel(std::shared_ptr<AgentToolControlling> control, AppSettings* settings,
                                       QObject* parent)
    : QObject(parent), control_(std::move(control)) {
    reload();
    AppSettings& followed = settings ? *settings : AppSettings::shared();
    // The settings announce a change before storing it: the reload waits for a later turn, and the
    // changes of one turn share one reload.
    connect(&followed, &AppSettings::willChange, this, [this] { reloadCall_.schedule(); });
}

void AgentsSectionModel::reload() {
    // Collected aside first, so an exception from the control leaves the old states whole.
    std::map<AgentTool, AgentToolState> read;
    for (const AgentTool tool : allAgentTools)
        read.emplace(tool, control_->state(tool));
    states_ = std::move(read);
    emit changed();
}

AgentToolState AgentsSectionModel::state(AgentTool tool) const {
    const auto found = states_.find(tool);
    return found == states_.end() ? AgentToolState::notInstalled() : found->second;
}

void AgentsSectionModel::setOn(bool on, AgentTool tool) {
    // Asked of the control, since the stored state may be older than the tool's present one.
    const AgentToolState before = control_->state(tool);
    std::optional<QString> message;
    try {
        control_->setOn(on, tool);
    } catch (...) {
        message = AgentsCopy::toggleFailed(tool, std::current_exception());
    }
    // Read after a failure too, so what is stored is what the control reports and not what was
    // requested.
    const AgentToolState after = control_->state(tool);
    states_.insert_or_assign(tool, after);
    // A call can return normally and change nothing: on requested, isOn still false, gives a
    // message.
    if (!message) {
        if (const auto* ready = std::get_if<AgentToolState::Ready>(&after.value); ready && ready->isOn != on)
            message = AgentsCopy::toggleDidNotApply(tool, on);
    }
    if (message)
        errors_.insert_or_assign(tool, *message);
    else
        errors_.erase(tool);
    noteRestart(tool, before, after);
    emit changed();
}

// A mark, once set, stays for the life of the model, even if a later switch restores the servers.
void AgentsSectionModel::noteRestart(AgentTool tool, const AgentToolState& before,
                                     const AgentToolState& after) {
    if (servers(before) == servers(after))
        return;
    // Claude Code reads its hooks afresh; the other tools only start servers at launch.
    if (tool != AgentTool::claudeCode)
        needsRestart_.insert(tool);
}

} // namespace corvelle
