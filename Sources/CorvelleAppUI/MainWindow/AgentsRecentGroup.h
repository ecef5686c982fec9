#pragma once

#include "CorvelleAppUI/Support/NextTurnCall.h"
#include "CorvelleAppUI/Support/PaintedControl.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleShared/AgentReview/AgentMessageRecord.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <map>
class QVBoxLayout;

namespace corvelle {

class AgentMessageLog;
class AgentsNote;
class PaintedButton;

// The header of one message row: the tool's tile, where the message went and when, a one-line
// preview of what was sent, the outcome's pill and a chevron that turns while the message is
// open. A press opens or closes the message.
class AgentsMessageHeader : public PaintedControl {
    Q_OBJECT
public:
    AgentsMessageHeader(AgentMessageRecord record, QWidget* parent = nullptr);

    void setNow(const QDateTime& now);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // Less room below the texts, where a reason note follows.
    void setBottomPadding(double padding);
    QString timeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleText() const override;
    QAccessible::State accessibleState() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    std::optional<FocusRing> focusRing() const override;

private:
    AgentMessageRecord record_;
    QDateTime now_;
    bool expanded_ = false;
    double bottomPadding_ = 10;
};

// One logged message: its header, the reason it went out as written (if so), and while open
// what was sent, marked against the original when it was changed. The whole row is tinted
// while the pointer is over it.
class AgentsMessageRow : public QWidget {
    Q_OBJECT
public:
    AgentsMessageRow(const AgentMessageRecord& record, QWidget* parent = nullptr);

    const AgentMessageRecord& record() const { return record_; }
    AgentsMessageHeader* header() const { return header_; }
    // The open message's detail; none while closed.
    QWidget* detail() const { return detail_; }
    void setNow(const QDateTime& now) { header_->setNow(now); }
    void setExpanded(bool expanded);

signals:
    void toggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AgentMessageRecord record_;
    QVBoxLayout* column_;
    AgentsMessageHeader* header_;
    QWidget* reason_ = nullptr;
    QWidget* detail_ = nullptr;
    bool hovering_ = false;
};

// The "Recent AI messages" group of the AI Agents page: the log's records, newest first, each
// openable, with their times told anew every minute (not in snapshots), and a "Clear" that
// empties the log after a confirmation. Follows the log as it changes. Main thread only.
class AgentsRecentGroup : public SettingsGroup {
    Q_OBJECT
public:
    // The log must outlive the group; `expanded` are the messages shown open at first.
    AgentsRecentGroup(AgentMessageLog& log, QSet<QUuid> expanded, QWidget* parent = nullptr);
    ~AgentsRecentGroup() override;

    // Opens the message if closed, closes it if open.
    void toggle(const QUuid& id);
    const QSet<QUuid>& expanded() const { return expanded_; }
    // The rows shown, in order.
    QList<AgentsMessageRow*> rows() const;
    PaintedButton* clearButton() const { return clearButton_; }
    QWidget* emptyState() const { return empty_; }
    // The open confirmation, while it is shown.
    QMessageBox* clearConfirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void tick();
    QDateTime currentTime();
    void confirmClear();

    AgentMessageLog& log_;
    QSet<QUuid> expanded_;
    PaintedButton* clearButton_;
    QWidget* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::map<QUuid, AgentsMessageRow*> rows_;
    QList<QUuid> order_;
    QPointer<QMessageBox> confirmation_;
    TimerHandle minute_;
    // The log announces a change before storing it.
    NextTurnCall refreshCall_{this, [this] { refresh(); }};
    QDateTime wallStart_;
    Clock::TimePoint clockStart_;
};

} // namespace corvelle
