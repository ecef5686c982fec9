#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

namespace corvelle {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the application (so the shutdown
// stops every controller and writes the settings) instead of the default immediate end. The
// handler only writes the signal's number to a pipe; the quit happens in the event loop. One per
// process, for its lifetime.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~QuitSignals() override;

    // The last signal that asked for the quit, 0 before any.
    int received() const { return received_; }

signals:
    void quitRequested(int signal);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

} // namespace corvelle
