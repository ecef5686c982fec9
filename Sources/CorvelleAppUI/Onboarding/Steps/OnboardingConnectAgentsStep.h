#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentToolsModel.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

namespace corvelle {

class OnboardingAgentToolEntry;
class OnboardingSwapView;
class OnboardingSwitch;
class SymbolTile;
class OnboardingText;

// The last setup page: the four AI tools (found ones first) with what each has configured and a
// switch per ready tool, beside three promises on what polishing covers. While a ready tool is
// off the bar offers "Polish my AI tools" (and "Continue" or "Set up later"); when that leaves
// no ready tool off, the page moves on by itself 0.9 s later, unless the user moved first.
// Switching tools one by one never moves on.
class OnboardingConnectAgentsStep : public OnboardingPage {
    Q_OBJECT
public:
    // The model over `control` (which outlives the page).
    OnboardingConnectAgentsStep(OnboardingFlow& flow, AgentToolControlling& control,
                                QWidget* parent = nullptr);
    // A prepared model (the snapshot renderer's); the page keeps it.
    OnboardingConnectAgentsStep(OnboardingFlow& flow, std::unique_ptr<OnboardingAgentToolsModel> model,
                                QWidget* parent = nullptr);
    ~OnboardingConnectAgentsStep() override;

    static constexpr double advanceDelay = 0.9;

    OnboardingAgentToolsModel& model() const { return *model_; }
    bool hasPendingAdvance() const { return advanceTask_.isRunning(); }
    bool isNoneFoundNoteShown() const;
    const std::vector<OnboardingAgentToolEntry*>& entries() const { return entries_; }

protected:
    void appeared() override;
    void disappeared() override;

private:
    void build();
    void rowsChanged();
    void updateActions();
    void advanceSoon();
    QCoro::Task<> advanceLater(CancellationToken token);

    std::unique_ptr<OnboardingAgentToolsModel> model_;
    OnboardingTimelineTask advanceTask_;
    QWidget* noneFound_ = nullptr;
    std::vector<OnboardingAgentToolEntry*> entries_;
};

// One tool of the list: its icon, name, detail and last error, and its switch (ready), a
// warning (unreadable) or nothing (not installed, drawn at half opacity).
class OnboardingAgentToolEntry : public QWidget {
    Q_OBJECT
public:
    OnboardingAgentToolEntry(const OnboardingAgentToolsModel::Row& row, bool ruled,
                             QWidget* parent = nullptr);

    void showRow(const OnboardingAgentToolsModel::Row& row, bool animated);
    AgentTool tool() const { return row_.tool; }
    OnboardingSwitch* toggle() const { return switch_; }
    QString detail() const;
    // The error shown under the detail; empty when none.
    QString error() const;
    QWidget* warning() const { return warning_; }

signals:
    void toggled(corvelle::AgentTool tool, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingAgentToolsModel::Row row_;
    bool ruled_;
    SymbolTile* icon_;
    OnboardingText* detail_;
    OnboardingSwapView* error_;
    OnboardingSwitch* switch_;
    QWidget* warning_;
};

} // namespace corvelle
