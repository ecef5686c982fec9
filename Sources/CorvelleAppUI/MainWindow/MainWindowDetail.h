#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace corvelle {

class AccountModel;
class AppSettings;
class UsageStats;

// The main window's detail column: the page of one section, built afresh each time the section
// is shown (a page's own state starts over on every visit). A change that `navigate` asked for
// cross-fades from the old page to the new one (not in snapshots, off screen or under reduce
// motion); other changes swap at once. Main thread only.
class MainWindowDetail : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(MainWindowSection)>;

    // The stores outlive the detail.
    MainWindowDetail(MainWindowSection section, AccountModel& account, Navigate navigate,
                     std::function<void()> onReplayOnboarding, AppSettings& settings, UsageStats& stats,
                     QWidget* parent = nullptr);

    MainWindowSection section() const { return section_; }
    // Replaces the page by the section's; `fade` cross-fades.
    void setSection(MainWindowSection section, bool fade);
    QWidget* page() const { return page_; }

    // The pages the sections show, as the detail makes them (the snapshot renderer's scenes make
    // them the same way).
    QWidget* makePage(MainWindowSection section);

private:
    // The AI Agents and Account pages, each in one place so their own views slot in here.

    MainWindowSection section_;
    AccountModel& account_;
    Navigate navigate_;
    std::function<void()> onReplayOnboarding_;
    AppSettings& settings_;
    UsageStats& stats_;
    QPointer<QWidget> page_;
};

} // namespace corvelle
