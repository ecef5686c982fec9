/*
 * Keeps one running process per folder through a file lock, and lets later starts pass it a
 * request or an address over a Unix socket. claim() takes the lock and then listens; each peer
 * goes from acceptPending() through serve() and read() to answer(), which replies and emits the
 * signal. The other side is handOver(), which sends one line through deliver() and waits for a
 * one-line answer. Open connections are found by id and not by pointer, so a late notifier or
 * timer event for a removed one finds nothing.
 */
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
#include <algorithm>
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

// These words are the whole protocol besides addresses. Both sides compare them byte for byte,
// without the newline that ends each on the socket.
const QByteArray reopenLine = "reopen";
const QByteArray onboardingLine = "onboarding";
const QByteArray takenAnswer = "ok";
const QByteArray refusedAnswer = "refused";
const QByteArray nobodyWaitsAnswer = "not-waiting";

// The kernel supplies the peer's user id, so the peer cannot choose it; a failed query counts as
// another user. Both the listening and the connecting side check this.
bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// Opened only to be closed later: it holds a descriptor slot for acceptPending() to free when the
// process has run out.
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

// True means "go on as the running process", also when the lock could not be tried; false comes
// only when another process holds it. Repeated calls after success change nothing.
bool LocalSocketSingleInstance::claim() {
    if (lockDescriptor_ >= 0)
        return true;
    const QByteArray lock = QFile::encodeName(lockPath());
    // Close-on-exec matters for the lock: a child program that inherited this descriptor would
    // keep the lock held after this process ended.
    const int descriptor = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        // Running without hand-overs beats not running at all.
        qCWarning(instanceLog, "cannot open the instance lock file (%s); running without hand-overs",
                  strerror(errno));
        return true;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return false;
        qCWarning(instanceLog, "cannot lock the instance lock file (%s); running without hand-overs",
                  strerror(error));
        return true;
    }
    // Kept even when listening fails below: the process is still the only instance, just without
    // hand-overs.
    lockDescriptor_ = descriptor;
    if (!listen())
        qCWarning(instanceLog, "cannot listen for hand-overs on %s (%s)", qUtf8Printable(socketPath()),
                  strerror(errno));
    return true;
}

// On failure returns false with errno describing the cause, which claim() logs.
bool LocalSocketSingleInstance::listen() {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte stays free for the terminating zero: with Linux's 108-byte field, the longest path
    // that fits has 107 bytes.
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
    // Makes the socket file accessible to its owner only from the moment bind() creates it. The
    // mask applies to the whole process, so it is put back right after.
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
    // Device and inode identify the file bound here, so that closeListener() can tell it from a
    // later one at the same path.
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    spare_ = openSpare();
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LocalSocketSingleInstance::acceptPending);
    return true;
}

// One accepted peer that has not finished its line. Destroying it is what ends the connection: the
// timer is cancelled, the notifier is disabled, and only then is the descriptor closed, so that
// the notifier never watches a number already reused.
struct LocalSocketSingleInstance::Connection {
    quint64 id = 0;
    int descriptor = -1;
    QByteArray line;
    QSocketNotifier* notifier = nullptr;
    TimerHandle deadline;

    ~Connection() {
        deadline.cancel();
        if (notifier) {
            // It may be the notifier whose signal is being handled.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

// Accepts until the queue is empty. The listener is tested again on each round because serve() can
// reach answer(), whose signals may run code that calls release().
void LocalSocketSingleInstance::acceptPending() {
    while (listener_ >= 0) {
        const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            serve(descriptor);
            continue;
        }
        const int error = errno;
        // These concern one interrupted call or one peer that is already gone; the next in the
        // queue can still be accepted.
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if ((error == EMFILE || error == ENFILE) && spare_ >= 0) {
            // Out of descriptors: the one in reserve makes room to accept and close one peer.
            ::close(spare_);
            // The freed slot lets one waiting peer be accepted and closed at once, so it sees an
            // end instead of waiting; then the reserve is opened again.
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
        // The pending peer keeps the listener readable, so an enabled notifier would fire again
        // without pause.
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

// Takes ownership of the descriptor: it is closed here or handed to a Connection.
void LocalSocketSingleInstance::serve(int descriptor) {
    if (!peerIsThisUser(descriptor)) {
        qCWarning(instanceLog, "refused a hand-over from another user");
        ::close(descriptor);
        return;
    }
    // At the bound the peer that has waited longest for its line makes room: a real start writes
    // its line at once, so silent peers go first and never keep it out.
    if (int(connections_.size()) >= connectionLimit)
        takeOut(connections_.front()->id);
    auto connection = std::make_unique<Connection>();
    const quint64 id = ++lastConnection_;
    connection->id = id;
    connection->descriptor = descriptor;
    connection->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, id] { read(id); });
    // A peer that does not finish its line in time is dropped.
    connection->deadline = clock_->after(lineLimit, [self = QPointer(this), id] {
        if (self)
            self->read(id, true);
    });
    // Must come before read(), which looks the connection up by its id.
    connections_.push_back(std::move(connection));
    read(id); // the line is often there already
}

// Removes the connection and hands it to the caller; ignoring the result destroys it and so closes
// the socket. An unknown id gives null.
std::unique_ptr<LocalSocketSingleInstance::Connection> LocalSocketSingleInstance::takeOut(quint64 id) {
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [id](const auto& connection) { return connection->id == id; });
    if (found == connections_.end())
        return nullptr;
    auto connection = std::move(*found);
    connections_.erase(found);
    return connection;
}

// Runs on arriving data, at the deadline and once directly from serve(). Partial lines build up
// across calls: "reo" stays stored until "pen" and the newline arrive.
void LocalSocketSingleInstance::read(quint64 id, bool atDeadline) {
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [id](const auto& connection) { return connection->id == id; });
    if (found == connections_.end())
        return;
    Connection& connection = **found;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::recv(connection.descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Zero means the peer closed its end.
        if (count <= 0) {
            takeOut(id); // ended or failed before its line did
            return;
        }
        connection.line.append(chunk, count);
        if (const qsizetype newline = connection.line.indexOf('\n'); newline >= 0) {
            // Copied out before takeOut() gives the connection away; bytes after the newline are
            // ignored.
            const QByteArray line = connection.line.left(newline);
            answer(takeOut(id), line);
            return;
        }
        if (connection.line.size() > maximumLineLength) {
            takeOut(id);
            return;
        }
    }
    // What arrived by the deadline was read above; a line still unfinished is dropped.
    if (atDeadline)
        takeOut(id);
}

// "reopen" is answered ok and emits requested(); a callback address is answered ok and emits
// handedOver() if takeAddress() accepts it, else not-waiting with no signal; anything else is
// refused.
void LocalSocketSingleInstance::answer(std::unique_ptr<Connection> connection, const QByteArray& line) {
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
    const bool taken = request || (url && takeAddress(*url));
    const QByteArray reply = (taken ? takenAnswer : url ? nobodyWaitsAnswer : refusedAnswer) + '\n';
    // A few bytes on a fresh connection: the socket takes them at once. The waiting start hears
    // the answer, then the end.
    while (::send(connection->descriptor, reply.constData(), size_t(reply.size()),
                  MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
           errno == EINTR) {
    }
    // Closes the socket before the signals, so the waiting start does not depend on how long their
    // receivers take.
    connection.reset();
    if (request)
        emit requested(*request);
    if (url && taken)
        emit handedOver(*url);
}

// No answer at all and a refusal both count as failed; only the two known words give another
// result.
SingleInstance::Delivery LocalSocketSingleInstance::handOver(const QUrl& url) {
    const auto answer = deliver(url.toEncoded());
    return answer == takenAnswer         ? Delivery::taken
           : answer == nobodyWaitsAnswer ? Delivery::nobodyWaits
                                         : Delivery::failed;
}

bool LocalSocketSingleInstance::handOver(Request request) {
    return deliver(request == Request::reopen ? reopenLine : onboardingLine) == takenAnswer;
}

// Blocks the calling thread. Gives the answer without its newline, or nothing when the line is too
// long, the peer runs as another user, or no complete answer comes.
std::optional<QByteArray> LocalSocketSingleInstance::deliver(const QByteArray& text) {
    const QByteArray line = text + '\n';
    if (line.size() > maximumLineLength)
        return std::nullopt;
    // Applies to each wait below separately, not to the exchange as a whole.
    const int limit = int(std::chrono::milliseconds(handOverLimit).count());
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(limit))
            break;
        if (elapsed.hasExpired(limit))
            return std::nullopt;
        // The running process holds the lock but may not listen yet: it is starting.
        QThread::msleep(50);
    }
    // Checked before writing, so the address never reaches a process of another user.
    if (!peerIsThisUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(line);
    if (!socket.waitForBytesWritten(limit))
        return std::nullopt;
    QByteArray answer;
    // The longest known answer, not-waiting with its newline, has 12 bytes; the cap of 64 stops a
    // peer that sends without ever ending its line.
    while (!answer.contains('\n') && answer.size() < 64) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(limit))
            break;
        answer += socket.readAll();
    }
    const qsizetype end = answer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    return answer.left(end);
}

// The retry timer and the notifier go before the descriptor they serve is closed. Calling it with
// no listener open is harmless.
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
    // If another file has taken the path meanwhile, device or inode differ and it is left in
    // place.
    if (::stat(path.constData(), &info) == 0 && info.st_dev == socketDevice_ && info.st_ino == socketInode_)
        ::unlink(path.constData());
    if (spare_ >= 0)
        ::close(std::exchange(spare_, -1));
}

// The lock goes last: while it is held, no other start can bind a new socket at the path being
// removed. Closing the descriptor releases the lock, and setting it to -1 makes a second call do
// nothing and lets claim() try again.
void LocalSocketSingleInstance::release() {
    closeListener();
    connections_.clear();
    if (lockDescriptor_ >= 0)
        ::close(std::exchange(lockDescriptor_, -1));
}

} // namespace corvelle
