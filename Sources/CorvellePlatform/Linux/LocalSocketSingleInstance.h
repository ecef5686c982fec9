#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/SingleInstance.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace corvelle {

// One running Corvelle per user: the running process holds an exclusive lock on a lock file
// (released by the kernel when it ends, however it ends) and listens on a local socket beside it
// that only its user may open. Both live in `folder`, the user's private runtime folder. A
// hand-over is one line: a `corvelle:` address, "reopen" or "onboarding", answered with "ok" once
// the running process has taken it, "not-waiting" for an address nothing waits for, and
// "refused" for anything else; peers of another user are refused. At most connectionLimit
// hand-overs are served at a time: past that, the one that has waited longest for its line makes
// room, so silent peers never keep out a real start. The listener stays whatever its peers do: with the
// process out of descriptors it still accepts and closes, from a descriptor kept in reserve.
class LocalSocketSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    // The longest hand-over line taken.
    static constexpr qsizetype maximumLineLength = 8192;
    static constexpr int connectionLimit = 32;
    // How long a hand-over may take, on either side.
    static constexpr std::chrono::seconds handOverLimit{5};
    // How long the running process waits for a peer's line: a real start writes it as soon as
    // it is connected.
    static constexpr std::chrono::seconds lineLimit{2};

    // `clock` times out hand-over connections that do not finish their line.
    LocalSocketSingleInstance(QString folder, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~LocalSocketSingleInstance() override;

    // $XDG_RUNTIME_DIR (or Qt's private fallback for it).
    static QString defaultFolder();
    QString lockPath() const;
    QString socketPath() const;

    bool claim() override;
    Delivery handOver(const QUrl& url) override;
    bool handOver(Request request) override;
    void release() override;

    // Hand-overs being served now.
    int openConnections() const { return int(connections_.size()); }
    bool isListening() const { return listener_ >= 0; }

private:
    struct Connection;

    bool listen();
    void acceptPending();
    void serve(int descriptor);
    void read(quint64 id, bool atDeadline = false);
    void answer(std::unique_ptr<Connection> connection, const QByteArray& line);
    std::unique_ptr<Connection> takeOut(quint64 id);
    // The running process's answer without its line feed; nothing when none came.
    std::optional<QByteArray> deliver(const QByteArray& line);
    void closeListener();

    QString folder_;
    std::shared_ptr<Clock> clock_;
    int lockDescriptor_ = -1;
    int listener_ = -1;
    // Kept open to be given up when the process runs out of descriptors, so that one more
    // connection can be accepted and closed instead of waiting forever.
    int spare_ = -1;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    TimerHandle resume_;
    // Oldest first.
    std::vector<std::unique_ptr<Connection>> connections_;
    quint64 lastConnection_ = 0;
};

} // namespace corvelle
