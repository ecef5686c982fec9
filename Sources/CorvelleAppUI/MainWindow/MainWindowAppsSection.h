#pragma once

#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvellePlatform/Subscription.h"

#include <QIcon>
#include <QList>
#include <QStringList>

class QMenu;

namespace corvelle {

class AppSettings;
class PaintedButton;
class SettingsGroup;

// The Apps page: the applications Corvelle stays out of (removed row by row, added from the
// running ones or through the chooser of installed applications, the shipped list restored) and,
// read-only, the AI apps where it edits text as a prompt. Everything is written to the settings
// at once; the page keeps only the running applications, refreshed while it is on screen (never
// in snapshots). Main thread only.
class MainWindowAppsSection : public SettingsPage {
    Q_OBJECT
public:
    // `settings` outlives the page.
    explicit MainWindowAppsSection(AppSettings& settings, QWidget* parent = nullptr);

    // Appends those of `identifiers` not excluded yet, in their order, each once.
    void add(const QStringList& identifiers);
    // Takes every occurrence of the identifier out, and of the application's other identifiers.
    void remove(const QString& identifier);
    // Opens the chooser ("Choose an App…"); the chosen applications are added.
    void chooseApplications();

    // The excluded applications as listed, each once: installed ones first, each part by name.
    QList<SettingsInstalledApp> excludedApps() const;
    // The AI apps with their state.
    QList<SettingsInstalledApp> promptApps() const;
    const QList<SettingsInstalledApp>& runningApps() const { return runningApps_; }
    // The icon redrawn at 16 × 16 points for a menu.
    static QIcon menuIcon(const QIcon& icon);

    SettingsGroup* excludedGroup() const { return excludedGroup_; }
    SettingsGroup* promptGroup() const { return promptGroup_; }
    PaintedButton* restoreButton() const { return restore_; }
    PaintedButton* addButton() const { return addButton_; }
    // The "Add App" menu with its items as they are now.
    QMenu* addMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild(const QStringList& excluded);
    void rebuildMenu();
    void refreshRunning();
    void catalogueChanged();

    AppSettings& settings_;
    QStringList excluded_;
    QList<SettingsInstalledApp> runningApps_;
    SettingsGroup* excludedGroup_ = nullptr;
    SettingsGroup* promptGroup_ = nullptr;
    PaintedButton* restore_ = nullptr;
    PaintedButton* addButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<QWidget*> excludedRows_;
    QList<QWidget*> promptRows_;
    Subscription runningObservation_;
    Subscription catalogueObservation_;
    bool resolvedEarly_ = false;
};

} // namespace corvelle
