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
#include "CorvelleAppUI/Support/PaintedView.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppUpdates.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The page that was shown, as a picture over the new one, fading out.
class FadingPicture final : public PaintedView {
public:
    FadingPicture(QPixmap picture, QWidget* parent) : PaintedView(parent), picture_(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
        opacity_.set(1);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }

    void start() {
        opacity_.animate(0, Curve::springy(Theme::spring), now());
        update();
    }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        const double opacity = opacity_.value(now);
        if (opacity <= 0.001) {
            deleteLater();
            return;
        }
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF(0, 0), picture_);
    }
    bool isAnimating(Clock::TimePoint now) const override { return opacity_.isAnimating(now); }

private:
    QPixmap picture_;
    AnimatedValue opacity_;
};

} // namespace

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

QWidget* MainWindowDetail::makePage(MainWindowSection section) {
    switch (section) {
    case MainWindowSection::home:
        return new MainWindowHomeSection(navigate_, onReplayOnboarding_, settings_, stats_);
    case MainWindowSection::behavior:
        return new MainWindowBehaviorSection(settings_);
    case MainWindowSection::apps:
        return new MainWindowAppsSection(settings_);
    case MainWindowSection::agents:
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
    if (section == section_ && page_)
        return;
    section_ = section;
    QPointer<QWidget> old = page_;
    FadingPicture* picture = nullptr;
    const EnvironmentValues values = EnvironmentValues::at(this);
    if (fade && old && isVisible() && values.animates())
        picture = new FadingPicture(old->grab(), this);
    page_ = makePage(section);
    layout()->addWidget(page_);
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (picture) {
        picture->setGeometry(rect());
        picture->show();
        picture->raise();
        picture->start();
    }
}

} // namespace corvelle
