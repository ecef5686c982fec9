#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAppUI/MainWindow/AgentCardContent.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/PaintedControl.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvelleShared/AgentReview/AgentReviewMode.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvelle {

class AgentMessageLog;
class AgentToolControlling;
class AgentToolsReports;
class AgentsNote;
class AgentsRecentGroup;
class AgentsSectionModel;
class SettingsRow;
class SettingsStatusPill;
class ToggleSwitch;

// One way a message may be reviewed before it is sent: a row the user picks, marked while it is
// the chosen one (a radio button to assistive technologies).
class AgentsReviewModeRow : public PaintedControl {
    Q_OBJECT
public:
    AgentsReviewModeRow(AgentReviewMode mode, QWidget* parent = nullptr);

    AgentReviewMode mode() const { return mode_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QString title() const;
    QString detail() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleText() const override { return title(); }
    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QAccessible::State accessibleState() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    std::optional<FocusRing> focusRing() const override;

private:
    AgentReviewMode mode_;
    bool selected_ = false;
};

// The card of one AI tool: its header with the switch (or the "Can't read" pill), and below it the
// unreadable file, the configured servers, the coverage note, the supported connectors and any
// restart notice or failure. Drawn faded when the tool is not installed.
class AgentsToolCard : public SettingsCard {
    Q_OBJECT
public:
    AgentsToolCard(AgentCardContent content, std::optional<QString> error, bool needsRestart,
                   std::function<void(bool)> setOn, QWidget* parent = nullptr);

    // Shows new content; the switch, the open supported list and the focus stay where they are.
    void setContent(const AgentCardContent& content, const std::optional<QString>& error, bool needsRestart);
    const AgentCardContent& content() const { return content_; }

    SettingsRow* header() const { return header_; }
    // The switch of a ready tool; none otherwise.
    ToggleSwitch* toggle() const;
    PaintedButton* supportedButton() const { return supportedButton_; }
    bool isSupportedListExpanded() const { return supportedExpanded_; }
    AgentsNote* restartNote() const { return restartNote_; }
    AgentsNote* errorNote() const { return errorNote_; }
    // The "Show in File Manager" button of an unreadable configuration; none otherwise.
    PaintedButton* revealButton() const { return revealButton_; }

private:
    void apply(const std::optional<QString>& error, bool needsRestart, bool bodyChanged);
    void rebuildBody();
    void setSupportedExpanded(bool expanded);

    AgentCardContent content_;
    std::function<void(bool)> setOn_;
    SettingsRow* header_;
    ToggleSwitch* switch_;
    SettingsStatusPill* unreadablePill_;
    QWidget* details_;
    QWidget* body_;
    AgentsNote* coverageNote_;
    PaintedButton* supportedButton_;
    QWidget* supportedList_;
    AgentsNote* restartNote_;
    AgentsNote* errorNote_;
    QPointer<PaintedButton> revealButton_;
    bool supportedExpanded_ = false;
};

// The AI Agents page: how agent messages are reviewed, one card per AI tool with its switch,
// servers and problems, a way to ask for another tool or connector, the apps that cannot be
// reached, and the recent AI messages. Its model reads the tools afresh whenever the page is
// shown and whenever the settings change. The review mode is the shared settings'. Main thread
// only; the log and the reports must outlive the page.
class MainWindowAgentsSection : public SettingsPage {
    Q_OBJECT
public:
    // The page over a control (the main window passes the live one); its model is made from it.
    MainWindowAgentsSection(std::shared_ptr<AgentToolControlling> control, AgentMessageLog& log,
                            AgentToolsReports& reports, QSet<QUuid> expanded = {}, QWidget* parent = nullptr);
    // The page over a prepared model (the snapshot renderer's, with scripted states).
    MainWindowAgentsSection(std::unique_ptr<AgentsSectionModel> model, AgentMessageLog& log,
                            AgentToolsReports& reports, QSet<QUuid> expanded = {}, QWidget* parent = nullptr);
    ~MainWindowAgentsSection() override;

    AgentsSectionModel& model() const { return *model_; }
    AgentsToolCard* card(AgentTool tool) const { return cards_.at(tool); }
    const std::map<AgentReviewMode, AgentsReviewModeRow*>& reviewModeRows() const { return reviewRows_; }
    PaintedButton* askButton() const { return askButton_; }
    // The note that the support address was put on the clipboard.
    QWidget* copiedNote() const { return copiedNote_; }
    AgentsRecentGroup* recentGroup() const { return recent_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(QSet<QUuid> expanded);
    void refreshCards();
    void showReviewMode(AgentReviewMode mode);
    void askForMore();

    std::unique_ptr<AgentsSectionModel> model_;
    AgentMessageLog& log_;
    AgentToolsReports& reports_;
    std::map<AgentReviewMode, AgentsReviewModeRow*> reviewRows_;
    std::map<AgentTool, AgentsToolCard*> cards_;
    PaintedButton* askButton_ = nullptr;
    QWidget* copiedNote_ = nullptr;
    AgentsRecentGroup* recent_ = nullptr;
};

} // namespace corvelle
