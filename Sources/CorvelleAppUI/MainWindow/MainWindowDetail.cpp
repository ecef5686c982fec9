/*
 * Keeps one page in a layout without margins and swaps it when the section changes. The
 * constructor and setSection both get their page from makePage, which hands each one the stores
 * and callbacks held here. The swap runs in a fixed order: picture the old page, add the new one,
 * then retire the old one.
 */
#include "CorvelleAppUI/MainWindow/MainWindowDetail.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowAboutSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowBehaviorSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"
#include "CorvelleAppUI/Support/LiveAgentToolControl.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppUpdates.h"

#include <QVBoxLayout>

namespace corvelle {

MainWindowDetail::MainWindowDetail(MainWindowSection section, AccountModel& account, Navigate navigate,
                                   std::function<void()> onReplayOnboarding, AppSettings& settings,
                                   UsageStats& stats, QWidget* parent)
    : QWidget(parent), section_(section), account_(account), navigate_(std::move(navigate)),
      onReplayOnboarding_(std::move(onReplayOnboarding)), settings_(settings), stats_(stats) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    page_ = makePage(section_);
    layout->addWidget(page_);
}

// The page comes back without a parent; the caller must put it in a layout or otherwise take
// ownership.
QWidget* MainWindowDetail::makePage(MainWindowSection section) {
    switch (section) {
    case MainWindowSection::home:
        return new MainWindowHomeSection(navigate_, onReplayOnboarding_, settings_, stats_);
    case MainWindowSection::behavior:
        return new MainWindowBehaviorSection(settings_);
    case MainWindowSection::apps:
        return new MainWindowAppsSection(settings_);
    case MainWindowSection::agents:
        // The tool control is created anew with each page, while the message log and the reports
        // are shared and so outlast it.
        return new MainWindowAgentsSection(
            std::make_shared<LiveAgentToolControl>(AgentPaths::current(), settings_),
            AgentMessageLog::shared(), AgentToolsReports::shared());
    case MainWindowSection::account:
        return new MainWindowAccountSection(account_);
    case MainWindowSection::permissions:
        return new MainWindowPermissionsSection(LaunchAtLoginControl::live());
    case MainWindowSection::about:
        return new MainWindowAboutSection(onReplayOnboarding_, stats_, AppUpdates::shared());
    }
    return nullptr;
}

void MainWindowDetail::setSection(MainWindowSection section, bool fade) {
    // A repeated request keeps the page and its state. The second test matters if the page was
    // destroyed elsewhere: the QPointer is then null and the page is built again.
    if (section == section_ && page_)
        return;
    section_ = section;
    QPointer<QWidget> old = page_;
    // The old page, as a picture over the new one, fades out.
    QPointer<QWidget> picture =
        fade && old ? ViewTransition::leave(old, ViewTransition::opacity(), Curve::springy(Theme::spring))
                    : nullptr;
    page_ = makePage(section);
    layout()->addWidget(page_);
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so a handler of the old page that is still running
        // can return first.
        old->deleteLater();
    }
    // The new page was added after the picture was made, so the picture has to be raised to stay
    // on top.
    if (picture)
        picture->raise();
}

} // namespace corvelle
