#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(instanceLog, "corvelle.instance")

using namespace std::chrono_literals;
// How long a hand-over may take, on either side.
constexpr auto handOverLimit = 5s;

bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}
} // namespace

LocalSocketSingleInstance::LocalSocketSingleInstance(QString folder, std::shared_ptr<Clock> clock,
                                                     QObject* parent)
    : SingleInstance(parent), folder_(std::move(folder)), clock_(std::move(clock)) {}

LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
    if (lockDescriptor_ >= 0)
        ::close(lockDescriptor_);
}

QString LocalSocketSingleInstance::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString LocalSocketSingleInstance::lockPath() const {
    return folder_ + QStringLiteral("/corvelle.lock");
}

QString LocalSocketSingleInstance::socketPath() const {
    return folder_ + QStringLiteral("/corvelle.sock");
}

bool LocalSocketSingleInstance::claim() {
    if (lockDescriptor_ >= 0)
        return true;
    const QByteArray lock = QFile::encodeName(lockPath());
    const int descriptor = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        // Running without hand-overs beats not running at all.
        qCWarning(instanceLog, "cannot open the instance lock file (%s); running without hand-overs",
                  strerror(errno));
        return true;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return false;
        qCWarning(instanceLog, "cannot lock the instance lock file (%s); running without hand-overs",
                  strerror(error));
        return true;
    }
    lockDescriptor_ = descriptor;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket file still there was left by an instance that ended abruptly.
    QLocalServer::removeServer(socketPath());
    const mode_t previous = umask(077);
    const bool listening = server_->listen(socketPath());
    umask(previous);
    if (!listening) {
        qCWarning(instanceLog, "cannot listen for hand-overs: %s", qUtf8Printable(server_->errorString()));
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, &LocalSocketSingleInstance::accept);
    return true;
}

void LocalSocketSingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        serve(socket);
}

void LocalSocketSingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket->socketDescriptor())) {
        qCWarning(instanceLog, "refused a hand-over from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto line = std::make_shared<QByteArray>();
    // A peer that does not finish its line in time is dropped.
    auto deadline = std::make_shared<TimerHandle>(clock_->after(handOverLimit, [socket = QPointer(socket)] {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }));
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, line, deadline] {
        *line += socket->read(maximumLineLength + 1 - line->size());
        const qsizetype end = line->indexOf('\n');
        if (end < 0) {
            if (line->size() > maximumLineLength) {
                deadline->cancel();
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        deadline->cancel();
        const QUrl url(QString::fromUtf8(line->left(end)), QUrl::StrictMode);
        const bool taken = url.isValid() && !url.scheme().isEmpty();
        socket->write(taken ? "ok\n" : "refused\n");
        socket->flush(); // the waiting start hears the answer at once
        socket->disconnectFromServer();
        if (taken)
            emit handedOver(url);
    });
}

bool LocalSocketSingleInstance::handOver(const QUrl& url) {
    const QByteArray line = url.toEncoded() + '\n';
    if (line.size() > maximumLineLength)
        return false;
    const int limit = int(std::chrono::milliseconds(handOverLimit).count());
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(limit))
            break;
        if (elapsed.hasExpired(limit))
            return false;
        // The running process holds the lock but may not listen yet: it is starting.
        QThread::msleep(50);
    }
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(limit))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(limit))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
}

} // namespace corvelle
