#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// What an updater must offer the update store. Callbacks and calls run on the main thread.
class AppUpdater {
public:
    virtual ~AppUpdater() = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool installsAutomatically() const = 0;
    virtual void setInstallsAutomatically(bool value) = 0;
    // Calls each callback with the current value and again whenever it changes, for as
    // long as the updater lives.
    virtual void observe(std::function<void(bool)> canCheck,
                         std::function<void(bool)> installsAutomatically) = 0;
    // Starts a check the user asked for.
    virtual void checkForUpdates() = 0;
};

// The observable store through which views see and steer software updates. Unavailable
// until an updater is connected; a build without an update feed never connects one.
// Main thread only. Every assignment is announced (willChange, then the property's signal with
// the new value) before it is stored, also when the value is unchanged (see Published.h).
class AppUpdates : public QObject {
    Q_OBJECT
public:
    static AppUpdates& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AppUpdates> instance);

    explicit AppUpdates(QObject* parent = nullptr);

    bool isAvailable() const { return isAvailable_; }
    bool canCheck() const { return canCheck_; }
    const std::optional<QString>& waitingVersion() const { return waitingVersion_; }
    void setWaitingVersion(std::optional<QString> version);
    bool installsAutomatically() const { return installsAutomatically_; }
    // Also writes the connected updater's setting when it differs.
    void setInstallsAutomatically(bool value);

    // Mirrors the updater from now on; a second updater replaces the first.
    void connect(std::shared_ptr<AppUpdater> updater);
    // Does nothing without an updater.
    void checkForUpdates();

signals:
    void willChange();
    void isAvailableChanged(bool isAvailable);
    void canCheckChanged(bool canCheck);
    void waitingVersionChanged(const std::optional<QString>& version);
    void installsAutomaticallyChanged(bool installsAutomatically);

private:
    void setAvailable(bool value);
    void setCanCheck(bool value);

    bool isAvailable_ = false;
    bool canCheck_ = false;
    std::optional<QString> waitingVersion_;
    bool installsAutomatically_ = false;
    std::shared_ptr<AppUpdater> updater_;
};

} // namespace corvelle
