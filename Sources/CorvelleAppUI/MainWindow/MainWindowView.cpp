/*
 * Builds the settings window as a splitter with the page list on the left and the selected page on
 * the right, and keeps the window titles in step with the page. A page change goes into the router
 * first; its signal then reaches showSection, which retitles the window and swaps the page.
 * navigate raises a flag around its call to the router, so showSection can tell that path from
 * other changes.
 */
#include "CorvelleAppUI/MainWindow/MainWindowView.h"

#include "CorvelleAppUI/MainWindow/MainWindowDetail.h"
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/MainWindow/MainWindowSidebar.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleUIKit/Environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>

namespace corvelle {

namespace {

// The line between the sidebar and the page, also the handle that resizes the sidebar.
class SidebarEdge final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::rule().resolved(EnvironmentValues::at(this).appearance));
    }
};

class MainWindowSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    // QSplitter calls this itself as widgets are added, which is how the painted line replaces the
    // stock handle.
    QSplitterHandle* createHandle() override { return new SidebarEdge(orientation(), this); }
};

} // namespace

MainWindowView::MainWindowView(std::function<void()> onReplayOnboarding, QWidget* parent)
    : MainWindowView(AccountModel::shared(), std::move(onReplayOnboarding), AppSettings::shared(),
                     UsageStats::shared(), MainWindowRouter::shared(), parent) {}

MainWindowView::MainWindowView(AccountModel& account, std::function<void()> onReplayOnboarding,
                               AppSettings& settings, UsageStats& stats, MainWindowRouter& router,
                               QWidget* parent)
    : QWidget(parent), router_(router) {
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = new MainWindowSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    sidebar_ = new MainWindowSidebar(router_, settings);
    sidebar_->setMinimumWidth(200);
    sidebar_->setMaximumWidth(260);
    detail_ = new MainWindowDetail(
        router_.selection(), account, [this](MainWindowSection section) { navigate(section); },
        std::move(onReplayOnboarding), settings, stats);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // Width gained by enlarging the window goes to the page, while the sidebar keeps its own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // 216 for the sidebar, 1 for the handle and 683 for the page make 900; the splitter scales
    // these to its real width.
    splitter_->setSizes({216, 900 - 216 - 1});
    layout->addWidget(splitter_);

    // The router announces the new page before it holds it: the signal's value is the one.
    connect(&router_, &MainWindowRouter::selectionChanged, this, &MainWindowView::showSection);
    titleWindow(router_.selection());
}

void MainWindowView::setQuitAction(std::function<void()> quit) {
    sidebar_->setQuitAction(std::move(quit));
}

void MainWindowView::navigate(MainWindowSection section) {
    // The signal runs showSection before setSelection returns, so the flag is still up when it is
    // read. With a queued connection it would already be down.
    navigating_ = true;
    router_.setSelection(section);
    navigating_ = false;
}

QString MainWindowView::hostTitle(MainWindowSection section) {
    return AppInfo::name + QStringLiteral(" \u2013 ") + title(section);
}

void MainWindowView::titleWindow(MainWindowSection section) {
    setWindowTitle(title(section));
    // A view that is itself the top-level window gets itself back from window() and keeps the
    // short page title.
    if (QWidget* host = window(); host != this)
        host->setWindowTitle(hostTitle(section));
}

void MainWindowView::showSection(MainWindowSection section) {
    titleWindow(section);
    detail_->setSection(section, navigating_);
}

void MainWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window that hosts the view may have been titled after it was put in.
    titleWindow(router_.selection());
}

} // namespace corvelle
