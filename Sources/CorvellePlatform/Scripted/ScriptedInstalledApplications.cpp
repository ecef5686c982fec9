/*
 * Serves a test's list of applications and open windows, and calls the observers synchronously
 * when the windows are set.
 */
#include "CorvellePlatform/Scripted/ScriptedInstalledApplications.h"

namespace corvelle {

ScriptedInstalledApplications::ScriptedInstalledApplications()
    : observers_(std::make_shared<std::map<int, std::function<void()>>>()) {}

std::optional<InstalledApplication> ScriptedInstalledApplications::application(const QString& identifier) {
    // Finds hidden applications too; only all() leaves them out.
    for (const auto& entry : installed_)
        if (entry.application.identifier == identifier)
            return entry.application;
    return std::nullopt;
}

QList<InstalledApplication> ScriptedInstalledApplications::all() {
    QList<InstalledApplication> shown;
    for (const auto& entry : installed_)
        if (!entry.hidden)
            shown << entry.application;
    return shown;
}

Subscription ScriptedInstalledApplications::observeRunning(std::function<void()> changed) {
    const int key = nextObserver_++;
    observers_->emplace(key, std::move(changed));
    // The weak pointer lets a subscription end after this object is gone, when there is nothing
    // left to erase.
    return Subscription([observers = std::weak_ptr(observers_), key] {
        if (auto alive = observers.lock())
            alive->erase(key);
    });
}

void ScriptedInstalledApplications::install(InstalledApplication application, bool hidden) {
    // Keeps identifiers unique; a replaced application moves to the end of the list.
    uninstall(application.identifier);
    installed_ << Installed{std::move(application), hidden};
}

void ScriptedInstalledApplications::uninstall(const QString& identifier) {
    installed_.removeIf([&](const Installed& entry) { return entry.application.identifier == identifier; });
}

void ScriptedInstalledApplications::setRunning(QList<WindowedApplication> windows) {
    // Stored first, so observers that call running() see the new windows. They are called in
    // subscription order, even when the list is unchanged.
    running_ = std::move(windows);
    // A copy: an observer may end its own subscription.
    const auto observers = *observers_;
    for (const auto& [key, changed] : observers)
        changed();
}

} // namespace corvelle
