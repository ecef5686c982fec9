#pragma once

#include "CorvellePlatform/InstalledApplications.h"

#include <map>
#include <memory>

namespace corvelle {

// Applications as the test sets them: what is installed (shown in menus or not) and which
// windows are open. Changing the windows tells the observers at once.
class ScriptedInstalledApplications final : public InstalledApplications {
public:
    ScriptedInstalledApplications();

    std::optional<InstalledApplication> application(const QString& identifier) override;
    QList<InstalledApplication> all() override;
    QList<WindowedApplication> running() override { return running_; }
    Subscription observeRunning(std::function<void()> changed) override;

    // Installs (or replaces) an application; a hidden one is left out of all().
    void install(InstalledApplication application, bool hidden = false);
    void uninstall(const QString& identifier);
    void setRunning(QList<WindowedApplication> windows);
    int observerCount() const { return int(observers_->size()); }

private:
    struct Installed {
        InstalledApplication application;
        bool hidden;
    };
    QList<Installed> installed_;
    QList<WindowedApplication> running_;
    std::shared_ptr<std::map<int, std::function<void()>>> observers_;
    int nextObserver_ = 0;
};

} // namespace corvelle
