#pragma once

#include <QObject>

namespace corvelle {

// Software updates for the application. An installation declares no update feed on Linux (the
// package manager updates Corvelle), so start() takes the path for a missing feed: no updater is
// started and AppUpdates stays unavailable, so no update item or switch is shown anywhere. Main
// thread only.
class UpdateCoordinator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the installation declares an update feed: never here.
    static bool hasFeed() { return false; }

    void start();
    bool isStarted() const { return started_; }

private:
    bool started_ = false;
};

} // namespace corvelle
