#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"

#include <QWidget>
#include <functional>

class QSplitter;

namespace corvelle {

class AccountModel;
class AppSettings;
class MainWindowDetail;
class MainWindowRouter;
class MainWindowSidebar;
class UsageStats;

// The settings window's content: the sidebar of pages and the selected page beside it. The
// router's selection decides the page and the title: the view's own is the page's ("AI Agents"),
// the window hosting it reads "Corvelle – AI Agents" in the desktop's window lists and to screen
// readers. The sidebar, the Home page's links
// and anyone else holding the router change it. The sidebar is 216 points wide and can be dragged
// between 200 and 260; the content is at least 860 × 600. Main thread only.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 860;
    static constexpr int minimumHeight = 600;

    // Over the shared account, settings, statistics and router.
    explicit MainWindowView(std::function<void()> onReplayOnboarding, QWidget* parent = nullptr);
    // Over the given ones (the snapshot renderer's), which outlive the view.
    MainWindowView(AccountModel& account, std::function<void()> onReplayOnboarding, AppSettings& settings,
                   UsageStats& stats, MainWindowRouter& router, QWidget* parent = nullptr);

    MainWindowSidebar* sidebar() const { return sidebar_; }
    MainWindowDetail* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }
    // The sidebar's "Quit Corvelle", acting with `quit` (none hides it).
    void setQuitAction(std::function<void()> quit);
    // Selects a page as the Home page's links do (cross-fading).
    void navigate(MainWindowSection section);

    // The hosting window's title for a page.
    static QString hostTitle(MainWindowSection section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSection(MainWindowSection section);
    void titleWindow(MainWindowSection section);

    MainWindowRouter& router_;
    QSplitter* splitter_;
    MainWindowSidebar* sidebar_;
    MainWindowDetail* detail_;
    bool navigating_ = false;
};

} // namespace corvelle
