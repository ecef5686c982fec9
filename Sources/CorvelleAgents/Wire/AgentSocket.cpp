#include "CorvelleAgents/Wire/AgentSocket.h"

#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvelle {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Longer limits than this are "no limit" in practice and would overflow the clock.
constexpr Clock::duration longestTimeout = std::chrono::hours(24 * 365 * 10);
constexpr int listenBacklog = 128;
constexpr size_t readChunk = 65536;

// umask is process-wide: every bind under a narrowed umask takes this lock.
std::mutex& umaskLock() {
    static std::mutex lock;
    return lock;
}

[[noreturn]] void failClosing(int fd, const char* call) {
    int error = errno;
    ::close(fd);
    throw AgentSocketError::system(call, error);
}

// Creates the missing folders of the chain with mode 0700; existing ones stay as they are.
void createFolders(const std::filesystem::path& folder) {
    struct stat status {};
    if (folder.empty() || (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return;
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0)
            continue;
        int error = errno;
        if (error == EEXIST) {
            if (::stat(current.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                continue;
            error = ENOTDIR;
        }
        throw std::filesystem::filesystem_error("cannot create the agent socket's folder", current,
                                                std::error_code(error, std::generic_category()));
    }
}

} // namespace

// MARK: AgentSocketError

AgentSocketError::AgentSocketError(Kind kind, std::string path, std::string call, int errorNumber)
    : kind_(kind), path_(std::move(path)), call_(std::move(call)), errorNumber_(errorNumber) {
    description_ = kind_ == Kind::pathTooLong
                       ? "agent socket path is too long: " + path_
                       : "agent socket " + call_ + " failed: " + std::strerror(errorNumber_);
}

AgentSocketError AgentSocketError::pathTooLong(std::string path) {
    return AgentSocketError(Kind::pathTooLong, std::move(path), {}, 0);
}

AgentSocketError AgentSocketError::system(std::string call, int errorNumber) {
    return AgentSocketError(Kind::system, {}, std::move(call), errorNumber);
}

// MARK: UnixSocket

std::optional<sockaddr_un> UnixSocket::address(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (bytes.empty() || bytes.size() > maxPathLength)
        return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.data(), bytes.size());
    return address;
}

int UnixSocket::listen(const std::filesystem::path& path) {
    // An empty path would bind an abstract address on Linux; refuse it as a missing file.
    if (path.empty())
        throw AgentSocketError::system("bind", ENOENT);
    auto address = UnixSocket::address(path);
    if (!address)
        throw AgentSocketError::pathTooLong(path.string());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw AgentSocketError::system("socket", errno);
    ::unlink(path.c_str());
    {
        // The socket file is born 0600, so no other user can connect before the chmod.
        std::lock_guard guard(umaskLock());
        mode_t previous = ::umask(0177);
        int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
        int error = errno;
        ::umask(previous);
        errno = error;
        if (result < 0)
            failClosing(fd, "bind");
    }
    if (::chmod(path.c_str(), 0600) < 0)
        failClosing(fd, "chmod");
    if (::listen(fd, listenBacklog) < 0)
        failClosing(fd, "listen");
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        failClosing(fd, "fcntl");
    return fd;
}

void UnixSocket::configure(int descriptor, Clock::duration sendTimeout) {
    // Linux has no per-socket option against SIGPIPE; writeAll sends with MSG_NOSIGNAL instead.
    auto timeout = std::clamp<Clock::duration>(sendTimeout, 1ms, longestTimeout);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds.count());
    value.tv_usec = static_cast<suseconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count());
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

std::optional<std::string> UnixSocket::readLine(int descriptor, size_t limit, Clock::time_point deadline) {
    std::array<char, readChunk> chunk;
    std::string line;
    for (auto remaining = deadline - Clock::now(); remaining > Clock::duration::zero();
         remaining = deadline - Clock::now()) {
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        pollfd readable{descriptor, POLLIN, 0};
        int ready =
            ::poll(&readable, 1, static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (ready == 0)
            return std::nullopt;
        ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            return line.empty() ? std::nullopt : std::optional(std::move(line));
        const char* begin = chunk.data();
        const char* end = begin + count;
        const char* feed = std::find(begin, end, '\n');
        line.append(begin, feed);
        if (line.size() > limit)
            return std::nullopt;
        if (feed != end)
            return line;
    }
    return std::nullopt;
}

std::optional<int> UnixSocket::connect(const std::filesystem::path& path, Clock::duration sendTimeout) {
    auto address = UnixSocket::address(path);
    if (!address)
        return std::nullopt;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    configure(fd, sendTimeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

bool UnixSocket::peerIsUser(int descriptor, uid_t user) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0 || size != sizeof peer)
        return false;
    return peer.uid == user;
}

// MARK: AgentSocketServer

struct AgentSocketServer::Shared {
    Handler handler;
    Clock::duration connectionDeadline;
    Clock::duration sendTimeout;
    size_t connectionLimit;
    Clock::duration replyDeadline;
};

// One accepted connection. It is read on the server's thread; once its line is read it
// belongs to its Reply, which writes the answer from whatever thread gives it; a reply that
// does not fit the socket at once is finished by the server's thread.
struct AgentSocketServer::Connection : std::enable_shared_from_this<Connection> {
    enum class State { reading, waiting, writing, closed };

    Connection(int fd, std::shared_ptr<std::atomic<size_t>> open, std::weak_ptr<Loop> loop)
        : fd(fd), open(std::move(open)), loop(std::move(loop)) {}
    ~Connection() {
        std::lock_guard guard(lock);
        closeLocked();
    }

    // Guards state and the descriptor's closing; the server's thread and a replying thread
    // may meet here.
    std::mutex lock;
    int fd;
    State state = State::reading;
    // The request line while reading; the unwritten rest of the reply while writing.
    std::string bytes;
    std::shared_ptr<std::atomic<size_t>> open;
    std::weak_ptr<Loop> loop;

    void closeLocked();
    void close() {
        std::lock_guard guard(lock);
        closeLocked();
    }
    // Writes what the socket takes now; true when nothing is left (or writing failed).
    bool writeLocked();
    void deliver(std::optional<AgentWire::PolishReply> reply);
};

struct AgentSocketServer::Reply::Slot {
    std::mutex lock;
    bool isAnswered = false;
    std::shared_ptr<Connection> connection;

    explicit Slot(std::shared_ptr<Connection> connection) : connection(std::move(connection)) {}

    void deliver(std::optional<AgentWire::PolishReply> reply) {
        std::shared_ptr<Connection> answered;
        {
            std::lock_guard guard(lock);
            if (std::exchange(isAnswered, true))
                return;
            answered = std::move(connection);
        }
        answered->deliver(std::move(reply));
    }
    ~Slot() { deliver(std::nullopt); }
};

void AgentSocketServer::Reply::operator()(std::optional<AgentWire::PolishReply> reply) const {
    if (slot_)
        slot_->deliver(std::move(reply));
}

// The server's thread and what it watches. It outlives stop() while connections it accepted
// are still open, and ends with the last of them.
struct AgentSocketServer::Loop : std::enable_shared_from_this<Loop> {
    using ConnectionPointer = std::shared_ptr<Connection>;
    struct Deadline {
        Clock::time_point at;
        std::weak_ptr<Connection> connection;
    };

    std::shared_ptr<const Shared> shared;
    int listener = -1;
    int epoll = -1;
    int wake = -1;
    const uid_t user = ::geteuid();
    std::shared_ptr<std::atomic<size_t>> open = std::make_shared<std::atomic<size_t>>(0);

    // From other threads: replies for the server's thread to finish, and the stop request.
    std::mutex commandsLock;
    std::condition_variable stopped;
    std::vector<ConnectionPointer> toFinish;
    bool stopRequested = false;
    bool isStopped = false;
    std::atomic<bool> isStopping{false};

    // The server's thread only.
    std::unordered_map<int, ConnectionPointer> watched;
    // Each connection state lasts a fixed time from its start, so deadlines come in order.
    std::deque<Deadline> readDeadlines;
    std::deque<Deadline> replyDeadlines;
    std::deque<Deadline> writeDeadlines;
    std::optional<Clock::time_point> acceptPausedUntil;
    std::array<char, readChunk> chunk;

    ~Loop() {
        for (int fd : {listener, epoll, wake})
            if (fd >= 0)
                ::close(fd);
    }

    void signal() {
        const std::uint64_t one = 1;
        while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Deadlines of connections that left the state are dropped from the front as new ones
    // come, so a steady stream of quick exchanges keeps each list short.
    static void addDeadline(std::deque<Deadline>& deadlines, Clock::time_point at,
                            const ConnectionPointer& connection, Connection::State state) {
        while (!deadlines.empty()) {
            auto front = deadlines.front().connection.lock();
            if (front) {
                std::lock_guard guard(front->lock);
                if (front->state == state)
                    break;
            }
            deadlines.pop_front();
        }
        deadlines.push_back({at, connection});
    }

    void finishLater(ConnectionPointer connection) {
        {
            std::lock_guard guard(commandsLock);
            toFinish.push_back(std::move(connection));
        }
        signal();
    }

    void watch(const ConnectionPointer& connection, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.fd = connection->fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, connection->fd, &event) < 0) {
            connection->close();
            return;
        }
        watched.emplace(connection->fd, connection);
    }

    void unwatch(const ConnectionPointer& connection) {
        auto found = watched.find(connection->fd);
        if (found == watched.end() || found->second != connection)
            return;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, connection->fd, nullptr);
        watched.erase(found);
    }

    // Closes a connection the server's thread may be watching.
    void close(const ConnectionPointer& connection) {
        unwatch(connection);
        connection->close();
    }

    void watchListener(bool on) {
        if (on) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = listener;
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
        } else {
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
        }
    }

    void run() {
        serveUntilDone();
        // However the loop ended, a waiting stop() goes on.
        std::lock_guard guard(commandsLock);
        isStopped = true;
        stopped.notify_all();
    }

    void serveUntilDone() {
        std::array<epoll_event, 64> events;
        for (;;) {
            const int ready = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), waitTime());
            if (ready < 0 && errno != EINTR)
                return; // nothing sane is left to do; connections close with their owners
            for (int index = 0; index < std::max(ready, 0); ++index) {
                const int fd = events[static_cast<size_t>(index)].data.fd;
                if (fd == wake)
                    takeCommands();
                else if (fd == listener)
                    acceptConnections();
                else if (auto found = watched.find(fd); found != watched.end())
                    serve(ConnectionPointer(found->second));
            }
            expireDeadlines();
            if (isStopped && open->load() == 0)
                return;
        }
    }

    int waitTime() const {
        std::optional<Clock::time_point> next = acceptPausedUntil;
        for (const auto* deadlines : {&readDeadlines, &replyDeadlines, &writeDeadlines})
            if (!deadlines->empty() && (!next || deadlines->front().at < *next))
                next = deadlines->front().at;
        if (!next)
            return -1;
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<decltype(milliseconds)>(milliseconds, 0, INT_MAX));
    }

    void takeCommands() {
        std::uint64_t count = 0;
        while (::read(wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::vector<ConnectionPointer> finishing;
        bool stopping = false;
        {
            std::lock_guard guard(commandsLock);
            finishing.swap(toFinish);
            stopping = stopRequested && !isStopped;
        }
        for (auto& connection : finishing) {
            watch(connection, EPOLLOUT);
            addDeadline(writeDeadlines, Clock::now() + std::min(shared->sendTimeout, longestTimeout),
                        connection, Connection::State::writing);
        }
        if (stopping) {
            if (!acceptPausedUntil)
                watchListener(false);
            ::close(std::exchange(listener, -1));
            acceptPausedUntil.reset();
            std::lock_guard guard(commandsLock);
            isStopped = true;
            stopped.notify_all();
        }
    }

    void acceptConnections() {
        for (;;) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors or memory: the listener stays readable, so rest a little.
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    watchListener(false);
                    acceptPausedUntil = Clock::now() + 100ms;
                }
                return;
            }
            // Another user's process gets nothing: not read, not answered.
            if (!UnixSocket::peerIsUser(fd, user)) {
                ::close(fd);
                continue;
            }
            // At the bound the connection that has waited longest for its request makes room,
            // so a flood of idle or slow connections never keeps a prompt request out. Only
            // when every connection waits for its reply is the new one turned away.
            if (open->load() >= shared->connectionLimit && !evictOldestReading()) {
                ::close(fd);
                continue;
            }
            ++*open;
            // Not make_shared: a finished connection's memory goes at once, whatever deadline still names it.
            auto connection = std::shared_ptr<Connection>(new Connection(fd, open, weak_from_this()));
            // The request is usually there already.
            if (!read(connection))
                continue;
            watch(connection, EPOLLIN);
            readDeadlines.push_back(
                {Clock::now() + std::min(shared->connectionDeadline, longestTimeout), connection});
        }
    }

    // Closes the oldest connection still reading its request; false when there is none.
    bool evictOldestReading() {
        while (!readDeadlines.empty()) {
            const auto connection = readDeadlines.front().connection.lock();
            readDeadlines.pop_front();
            if (!connection)
                continue;
            std::lock_guard guard(connection->lock);
            if (connection->state == Connection::State::reading) {
                unwatch(connection);
                connection->closeLocked();
                return true;
            }
        }
        return false;
    }

    void serve(const ConnectionPointer& connection) {
        Connection::State state;
        {
            std::lock_guard guard(connection->lock);
            state = connection->state;
        }
        if (state == Connection::State::reading) {
            read(connection);
        } else if (state == Connection::State::writing) {
            std::lock_guard guard(connection->lock);
            if (connection->writeLocked()) {
                unwatch(connection);
                connection->closeLocked();
            }
        } else {
            unwatch(connection);
        }
    }

    // Reads what has arrived; false once the connection is done with reading (its line went
    // to the handler, or it was closed).
    bool read(const ConnectionPointer& connection) {
        for (;;) {
            const ssize_t count = ::read(connection->fd, chunk.data(), chunk.size());
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                close(connection);
                return false;
            }
            std::string& line = connection->bytes;
            if (count == 0) {
                // A last line without line feed counts.
                if (line.empty())
                    close(connection);
                else
                    dispatch(connection);
                return false;
            }
            const char* begin = chunk.data();
            const char* end = begin + count;
            const char* feed = std::find(begin, end, '\n');
            line.append(begin, feed);
            if (line.size() > maxLineLength) {
                close(connection);
                return false;
            }
            if (feed != end) {
                dispatch(connection);
                return false;
            }
        }
    }

    void dispatch(const ConnectionPointer& connection) {
        unwatch(connection);
        std::string line;
        {
            std::lock_guard guard(connection->lock);
            line = std::move(connection->bytes);
            connection->bytes.clear();
            connection->state = Connection::State::waiting;
        }
        std::optional<AgentWire::Message> message;
        try {
            message = AgentWire::decode<AgentWire::Message>(line);
        } catch (const AgentWire::DecodingError&) {
            connection->close();
            return;
        }
        line.clear();
        line.shrink_to_fit();
        replyDeadlines.push_back(
            {Clock::now() + std::min(shared->replyDeadline, longestTimeout), connection});
        auto slot = std::make_shared<Reply::Slot>(connection);
        try {
            shared->handler(std::move(*message), Reply(slot));
        } catch (...) {
            // A failing handler closes this connection only.
            slot->deliver(std::nullopt);
        }
    }

    void expireDeadlines() {
        const auto now = Clock::now();
        if (acceptPausedUntil && *acceptPausedUntil <= now) {
            acceptPausedUntil.reset();
            if (listener >= 0)
                watchListener(true);
        }
        const auto expire = [&](std::deque<Deadline>& deadlines, Connection::State state) {
            while (!deadlines.empty() && deadlines.front().at <= now) {
                if (auto connection = deadlines.front().connection.lock()) {
                    std::lock_guard guard(connection->lock);
                    if (connection->state == state) {
                        if (state != Connection::State::waiting)
                            unwatch(connection);
                        connection->closeLocked();
                    }
                }
                deadlines.pop_front();
            }
        };
        expire(readDeadlines, Connection::State::reading);
        expire(replyDeadlines, Connection::State::waiting);
        expire(writeDeadlines, Connection::State::writing);
    }
};

void AgentSocketServer::Connection::closeLocked() {
    if (state == State::closed)
        return;
    ::close(fd);
    state = State::closed;
    bytes.clear();
    if (open->fetch_sub(1) == 1)
        if (auto server = loop.lock(); server && server->isStopping.load())
            server->signal(); // a stopped server's thread may now end
}

bool AgentSocketServer::Connection::writeLocked() {
    while (!bytes.empty()) {
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
        bytes.erase(0, static_cast<size_t>(count));
    }
    return true;
}

void AgentSocketServer::Connection::deliver(std::optional<AgentWire::PolishReply> reply) {
    std::string line;
    if (reply) {
        try {
            line = AgentWire::encode(*reply);
        } catch (const AgentWire::EncodingError&) {
        }
    }
    std::unique_lock guard(lock);
    if (state != State::waiting)
        return; // closed at its deadline, or already answered
    if (line.empty()) {
        closeLocked();
        return;
    }
    bytes = std::move(line);
    state = State::writing;
    if (writeLocked()) {
        closeLocked();
        return;
    }
    // The socket takes no more now: the server's thread finishes it.
    if (auto server = loop.lock()) {
        guard.unlock();
        server->finishLater(shared_from_this());
        return;
    }
    // No server thread left: finish here, within the send time-out.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    UnixSocket::configure(fd, defaultSendTimeout);
    writeAll(bytes, fd);
    closeLocked();
}

AgentSocketServer::AgentSocketServer(std::filesystem::path path, Handler handler,
                                     Clock::duration connectionDeadline, Clock::duration sendTimeout,
                                     size_t connectionLimit, Clock::duration replyDeadline)
    : path_(std::move(path)),
      shared_(std::make_shared<const Shared>(Shared{std::move(handler), connectionDeadline, sendTimeout,
                                                    std::max<size_t>(connectionLimit, 1), replyDeadline})) {}

AgentSocketServer::~AgentSocketServer() {
    stop();
}

void AgentSocketServer::start() {
    std::lock_guard guard(lock_);
    if (loop_)
        return;
    createFolders(path_.parent_path());
    auto loop = std::make_shared<Loop>();
    loop->shared = shared_;
    loop->listener = UnixSocket::listen(path_);
    loop->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (loop->epoll < 0)
        throw AgentSocketError::system("epoll_create1", errno);
    loop->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wake < 0)
        throw AgentSocketError::system("eventfd", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = loop->wake;
    if (::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, loop->wake, &event) < 0)
        throw AgentSocketError::system("epoll_ctl", errno);
    loop->watchListener(true);
    try {
        // The thread keeps its loop alive; it ends once stopped and every connection is done.
        std::thread([loop] { loop->run(); }).detach();
    } catch (const std::system_error& error) {
        throw AgentSocketError::system("pthread_create", error.code().value());
    }
    loop_ = std::move(loop);
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0)
        socketFile_ = FileIdentity{status.st_dev, status.st_ino};
}

void AgentSocketServer::stop() {
    std::lock_guard guard(lock_);
    if (!loop_)
        return;
    {
        // The server's thread closes the listener; wait for that, so that nothing is
        // accepted once stop returns.
        std::unique_lock commands(loop_->commandsLock);
        loop_->stopRequested = true;
        loop_->isStopping = true;
        commands.unlock();
        loop_->signal();
        commands.lock();
        loop_->stopped.wait(commands, [&] { return loop_->isStopped; });
    }
    loop_.reset();
    struct stat status {};
    if (socketFile_ && ::lstat(path_.c_str(), &status) == 0 && status.st_dev == socketFile_->device &&
        status.st_ino == socketFile_->inode)
        ::unlink(path_.c_str());
    socketFile_.reset();
}

// MARK: AgentSocketClient

namespace {

std::optional<std::string> encoded(const AgentWire::Message& message) {
    try {
        return AgentWire::encode(message);
    } catch (const AgentWire::EncodingError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<AgentWire::PolishReply> AgentSocketClient::send(const AgentWire::Message& message,
                                                              const std::filesystem::path& socket,
                                                              Clock::duration timeout) {
    timeout = std::min(timeout, longestTimeout);
    const auto deadline = Clock::now() + timeout;
    const auto bytes = encoded(message);
    if (!bytes)
        return std::nullopt;
    auto fd = UnixSocket::connect(socket, timeout);
    if (!fd)
        return std::nullopt;
    ScopedDescriptor connection(*fd);
    if (!writeAll(*bytes, *fd))
        return std::nullopt;
    auto line = UnixSocket::readLine(*fd, AgentSocketServer::maxLineLength, deadline);
    if (!line)
        return std::nullopt;
    try {
        return AgentWire::decode<AgentWire::PolishReply>(*line);
    } catch (const AgentWire::DecodingError&) {
        return std::nullopt;
    }
}

void AgentSocketClient::post(const AgentWire::Message& message, const std::filesystem::path& socket) {
    const auto bytes = encoded(message);
    if (!bytes)
        return;
    auto fd = UnixSocket::connect(socket, AgentSocketServer::defaultSendTimeout);
    if (!fd)
        return;
    ScopedDescriptor connection(*fd);
    writeAll(*bytes, *fd);
}

bool AgentSocketClient::tryPost(const AgentWire::Message& message, const std::filesystem::path& socket) {
    // A fresh connection takes a message this small in one piece without waiting.
    constexpr size_t atOnce = 16384;
    // Without the socket's file no application listens: the message is neither encoded nor
    // given a socket, which cost more than the look-up (a proxy posts after every listing).
    struct stat info;
    if (::stat(socket.c_str(), &info) != 0 && errno == ENOENT)
        return true;
    const auto bytes = encoded(message);
    if (!bytes)
        return true;
    if (bytes->size() > atOnce)
        return false;
    const auto address = UnixSocket::address(socket);
    if (!address)
        return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;
    ScopedDescriptor connection(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) < 0)
        return errno != EAGAIN && errno != EINTR;
    const ssize_t sent = ::send(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Nothing of the message went out when the send would wait: the application reads an
    // empty connection, and the message goes again.
    return !(sent < 0 && (errno == EAGAIN || errno == EINTR));
}

} // namespace corvelle
