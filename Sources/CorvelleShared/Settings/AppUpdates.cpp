/*
 * Mirrors an updater's state into published properties and passes requests back to it. connect()
 * copies the current values first and then subscribes to later changes. A change of
 * installsAutomatically can start on either side and is passed on only where the two differ.
 */
#include "CorvelleShared/Settings/AppUpdates.h"

#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

#include <QPointer>

namespace corvelle {

AppUpdates& AppUpdates::shared() {
    // Never released: the store lives as long as the process.
    return SharedInstance<AppUpdates>::get([] { return std::unique_ptr<AppUpdates>(new AppUpdates()); });
}

void AppUpdates::setSharedForTesting(std::unique_ptr<AppUpdates> instance) {
    SharedInstance<AppUpdates>::replace(std::move(instance));
}

AppUpdates::AppUpdates(QObject* parent) : QObject(parent) {}

void AppUpdates::setAvailable(bool value) {
    publish(this, isAvailable_, value, &AppUpdates::isAvailableChanged);
}

void AppUpdates::setCanCheck(bool value) {
    publish(this, canCheck_, value, &AppUpdates::canCheckChanged);
}

void AppUpdates::setWaitingVersion(std::optional<QString> version) {
    publish(this, waitingVersion_, version, &AppUpdates::waitingVersionChanged);
}

void AppUpdates::setInstallsAutomatically(bool value) {
    // Only a real difference is written, so the updater's own callback does not echo back.
    publish(this, installsAutomatically_, value, &AppUpdates::installsAutomaticallyChanged, [this] {
        if (updater_ && updater_->installsAutomatically() != installsAutomatically_)
            updater_->setInstallsAutomatically(installsAutomatically_);
    });
}

void AppUpdates::connect(std::shared_ptr<AppUpdater> updater) {
    if (!updater)
        return;
    updater_ = std::move(updater);
    // Availability is announced first, so its observers still read the earlier canCheck and
    // installsAutomatically values.
    setAvailable(true);
    setCanCheck(updater_->canCheckForUpdates());
    setInstallsAutomatically(updater_->installsAutomatically());
    // The updater is shared and may outlive this store, so the callbacks hold a QPointer, which
    // turns null once the store is destroyed.
    QPointer<AppUpdates> self(this);
    updater_->observe(
        [self](bool canCheck) {
            if (self)
                self->setCanCheck(canCheck);
        },
        [self](bool installs) {
            // observe() begins by reporting the value just copied above; the comparison keeps it
            // from being announced a second time.
            if (self && installs != self->installsAutomatically_)
                self->setInstallsAutomatically(installs);
        });
}

void AppUpdates::checkForUpdates() {
    if (updater_)
        updater_->checkForUpdates();
}

} // namespace corvelle
