#include "CorvelleAgents/Wire/AgentSocket.h"

#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/System/ScopedDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Waits for the wake-up pipe only, so that a failing accept does not spin.
void waitBeforeRetry(int wakeFd) {
    pollfd wake{wakeFd, POLLIN, 0};
    ::poll(&wake, 1, 100);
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
};

struct AgentSocketServer::Reply::Slot {
    std::mutex lock;
    bool isAnswered = false;
    std::promise<std::optional<AgentWire::PolishReply>> answer;

    void deliver(std::optional<AgentWire::PolishReply> reply) {
        std::lock_guard guard(lock);
        if (std::exchange(isAnswered, true))
            return;
        answer.set_value(std::move(reply));
    }
    ~Slot() { deliver(std::nullopt); }
};

void AgentSocketServer::Reply::operator()(std::optional<AgentWire::PolishReply> reply) const {
    if (slot_)
        slot_->deliver(std::move(reply));
}

AgentSocketServer::AgentSocketServer(std::filesystem::path path, Handler handler,
                                     Clock::duration connectionDeadline, Clock::duration sendTimeout)
    : path_(std::move(path)),
      shared_(std::make_shared<const Shared>(Shared{std::move(handler), connectionDeadline, sendTimeout})) {}

AgentSocketServer::~AgentSocketServer() {
    stop();
}

void AgentSocketServer::start() {
    std::lock_guard guard(lock_);
    if (isStarted_)
        return;
    createFolders(path_.parent_path());
    int listener = UnixSocket::listen(path_);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0)
        failClosing(listener, "pipe");
    try {
        acceptor_ = std::thread(acceptConnections, listener, wake[0], shared_);
    } catch (const std::system_error& error) {
        for (int fd : {listener, wake[0], wake[1]})
            ::close(fd);
        throw AgentSocketError::system("pthread_create", error.code().value());
    }
    listener_ = listener;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    isStarted_ = true;
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0)
        socketFile_ = FileIdentity{status.st_dev, status.st_ino};
}

void AgentSocketServer::stop() {
    std::lock_guard guard(lock_);
    if (!isStarted_)
        return;
    char wake = 1;
    while (::write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
    for (int fd : {listener_, wakeRead_, wakeWrite_})
        ::close(fd);
    listener_ = wakeRead_ = wakeWrite_ = -1;
    isStarted_ = false;
    struct stat status {};
    if (socketFile_ && ::lstat(path_.c_str(), &status) == 0 && status.st_dev == socketFile_->device &&
        status.st_ino == socketFile_->inode)
        ::unlink(path_.c_str());
    socketFile_.reset();
}

void AgentSocketServer::acceptConnections(int listener, int wake, std::shared_ptr<const Shared> shared) {
    const uid_t user = ::geteuid();
    for (;;) {
        std::array<pollfd, 2> watched{{{wake, POLLIN, 0}, {listener, POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno != EINTR)
                waitBeforeRetry(wake);
            continue;
        }
        if (watched[0].revents != 0)
            return;
        if (watched[1].revents == 0)
            continue;
        for (;;) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors or memory: the listener stays readable, so wait a little.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    waitBeforeRetry(wake);
                break;
            }
            // Another user's process gets nothing: not read, not answered.
            if (!UnixSocket::peerIsUser(fd, user)) {
                ::close(fd);
                continue;
            }
            auto deadline = Clock::now() + std::min(shared->connectionDeadline, longestTimeout);
            UnixSocket::configure(fd, shared->sendTimeout);
            try {
                std::thread(serveConnection, fd, deadline, shared).detach();
            } catch (const std::system_error&) {
                ::close(fd);
            }
        }
    }
}

void AgentSocketServer::serveConnection(int fd, Clock::time_point deadline,
                                        std::shared_ptr<const Shared> shared) {
    ScopedDescriptor connection(fd);
    auto line = UnixSocket::readLine(fd, maxLineLength, deadline);
    if (!line)
        return;
    std::optional<AgentWire::Message> message;
    try {
        message = AgentWire::decode<AgentWire::Message>(*line);
    } catch (const AgentWire::DecodingError&) {
        return;
    }
    line.reset();

    auto slot = std::make_shared<Reply::Slot>();
    auto answer = slot->answer.get_future();
    try {
        shared->handler(std::move(*message), Reply(std::move(slot)));
    } catch (...) {
        // A failing handler closes this connection only.
    }
    auto reply = answer.get();
    if (!reply)
        return;
    try {
        writeAll(AgentWire::encode(*reply), fd);
    } catch (const AgentWire::EncodingError&) {
    }
}

// MARK: AgentSocketClient

std::optional<AgentWire::PolishReply> AgentSocketClient::send(const AgentWire::Message& message,
                                                              const std::filesystem::path& socket,
                                                              Clock::duration timeout) {
    timeout = std::min(timeout, longestTimeout);
    const auto deadline = Clock::now() + timeout;
    std::string bytes;
    try {
        bytes = AgentWire::encode(message);
    } catch (const AgentWire::EncodingError&) {
        return std::nullopt;
    }
    auto fd = UnixSocket::connect(socket, timeout);
    if (!fd)
        return std::nullopt;
    ScopedDescriptor connection(*fd);
    if (!writeAll(bytes, *fd))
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
    std::string bytes;
    try {
        bytes = AgentWire::encode(message);
    } catch (const AgentWire::EncodingError&) {
        return;
    }
    auto fd = UnixSocket::connect(socket, AgentSocketServer::defaultSendTimeout);
    if (!fd)
        return;
    ScopedDescriptor connection(*fd);
    writeAll(bytes, *fd);
}

} // namespace corvelle
