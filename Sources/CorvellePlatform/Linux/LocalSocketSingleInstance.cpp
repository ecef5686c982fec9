#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"

#include "CorvellePlatform/WebAuthentication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(instanceLog, "corvelle.instance")

using namespace std::chrono_literals;

const QByteArray reopenLine = "reopen";
const QByteArray onboardingLine = "onboarding";

bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
} // namespace

LocalSocketSingleInstance::LocalSocketSingleInstance(QString folder, std::shared_ptr<Clock> clock,
                                                     QObject* parent)
    : SingleInstance(parent), folder_(std::move(folder)), clock_(std::move(clock)) {}

LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    release();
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
    if (!listen())
        qCWarning(instanceLog, "cannot listen for hand-overs on %s (%s)", qUtf8Printable(socketPath()),
                  strerror(errno));
    return true;
}

bool LocalSocketSingleInstance::listen() {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    // Holding the lock, a socket file still there was left by an instance that ended abruptly.
    ::unlink(path.constData());
    const mode_t previous = umask(077);
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    struct stat info {};
    if (!bound || ::listen(descriptor, 64) != 0 || ::stat(path.constData(), &info) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return false;
    }
    listener_ = descriptor;
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    spare_ = openSpare();
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LocalSocketSingleInstance::acceptPending);
    return true;
}

void LocalSocketSingleInstance::acceptPending() {
    while (listener_ >= 0) {
        const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            if (connections_ >= connectionLimit) {
                ::close(descriptor); // the excess learns at once, and holds nothing here
                continue;
            }
            serve(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if ((error == EMFILE || error == ENFILE) && spare_ >= 0) {
            // Out of descriptors: the one in reserve makes room to accept and close one peer.
            ::close(spare_);
            const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            spare_ = -1;
            if (accepted >= 0) {
                ::close(accepted);
                spare_ = openSpare();
                continue;
            }
        }
        // Nothing to accept with now: listen again a moment later rather than spin.
        qCWarning(instanceLog, "cannot accept a hand-over (%s)", strerror(error));
        notifier_->setEnabled(false);
        resume_ = clock_->after(100ms, [self = QPointer(this)] {
            if (!self || !self->notifier_)
                return;
            if (self->spare_ < 0)
                self->spare_ = openSpare();
            self->notifier_->setEnabled(true);
        });
        return;
    }
}

void LocalSocketSingleInstance::serve(int descriptor) {
    if (!peerIsThisUser(descriptor)) {
        qCWarning(instanceLog, "refused a hand-over from another user");
        ::close(descriptor);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // A connection counts until it ends, whichever way: answered, cut by the peer, timed out.
    ++connections_;
    auto ended = std::make_shared<bool>(false);
    // An answered peer is let go once the answer is out; any other is cut at once.
    const auto end = [this, socket = QPointer(socket), ended](bool answered = false) {
        if (std::exchange(*ended, true))
            return;
        --connections_;
        if (!socket)
            return;
        if (answered)
            socket->disconnectFromServer();
        else
            socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, this, [end] { end(); });
    auto line = std::make_shared<QByteArray>();
    // A peer that does not finish its line in time is dropped.
    auto deadline = std::make_shared<TimerHandle>(clock_->after(handOverLimit, [end] { end(); }));
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, line, deadline, end] {
        *line += socket->read(maximumLineLength + 1 - line->size());
        const qsizetype newline = line->indexOf('\n');
        if (newline < 0) {
            if (line->size() > maximumLineLength) {
                deadline->cancel();
                end();
            }
            return;
        }
        deadline->cancel();
        take(line->left(newline), socket);
        end(true);
    });
}

void LocalSocketSingleInstance::take(const QByteArray& line, QLocalSocket* socket) {
    std::optional<Request> request;
    std::optional<QUrl> url;
    if (line == reopenLine) {
        request = Request::reopen;
    } else if (line == onboardingLine) {
        request = Request::showOnboarding;
    } else {
        const QUrl address(QString::fromUtf8(line), QUrl::StrictMode);
        // Only what Corvelle acts on is taken; anything else would be dropped after an "ok".
        if (address.isValid() && address.scheme() == WebAuthentication::callbackScheme())
            url = address;
    }
    const bool taken = request || url;
    socket->write(taken ? "ok\n" : "refused\n");
    socket->flush(); // the waiting start hears the answer at once
    if (request)
        emit requested(*request);
    if (url)
        emit handedOver(*url);
}

bool LocalSocketSingleInstance::handOver(const QUrl& url) {
    return deliver(url.toEncoded());
}

bool LocalSocketSingleInstance::handOver(Request request) {
    return deliver(request == Request::reopen ? reopenLine : onboardingLine);
}

bool LocalSocketSingleInstance::deliver(const QByteArray& text) {
    const QByteArray line = text + '\n';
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

void LocalSocketSingleInstance::closeListener() {
    resume_.cancel();
    delete notifier_;
    notifier_ = nullptr;
    if (listener_ < 0)
        return;
    ::close(listener_);
    listener_ = -1;
    // The file goes only while it is still the one bound here.
    const QByteArray path = QFile::encodeName(socketPath());
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && info.st_dev == socketDevice_ && info.st_ino == socketInode_)
        ::unlink(path.constData());
    if (spare_ >= 0)
        ::close(std::exchange(spare_, -1));
}

void LocalSocketSingleInstance::release() {
    closeListener();
    if (lockDescriptor_ >= 0)
        ::close(std::exchange(lockDescriptor_, -1));
}

} // namespace corvelle
