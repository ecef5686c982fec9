#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/SingleInstance.h"

#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace corvelle {

// One running Corvelle per user: the running process holds an exclusive lock on a lock file
// (released by the kernel when it ends, however it ends) and listens on a local socket beside it
// that only its user may open. Both live in `folder`, the user's private runtime folder. A
// hand-over is one line, the address and a line feed, answered with "ok" once the running
// process has taken it; peers of another user are refused.
class LocalSocketSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    // The longest hand-over line taken.
    static constexpr qsizetype maximumLineLength = 8192;

    // `clock` times out hand-over connections that do not finish their line.
    LocalSocketSingleInstance(QString folder, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~LocalSocketSingleInstance() override;

    // $XDG_RUNTIME_DIR (or Qt's private fallback for it).
    static QString defaultFolder();
    QString lockPath() const;
    QString socketPath() const;

    bool claim() override;
    bool handOver(const QUrl& url) override;

private:
    void accept();
    void serve(QLocalSocket* socket);

    QString folder_;
    std::shared_ptr<Clock> clock_;
    int lockDescriptor_ = -1;
    QLocalServer* server_ = nullptr;
};

} // namespace corvelle
