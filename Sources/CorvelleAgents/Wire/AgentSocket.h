#pragma once

#include "CorvelleAgents/Wire/AgentWire.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/un.h>

namespace corvelle {

// Why the agent socket could not be started.
class AgentSocketError : public std::exception {
public:
    enum class Kind { pathTooLong, system };

    // The socket path is longer than 103 bytes.
    static AgentSocketError pathTooLong(std::string path);
    // A system call ("socket", "bind", "chmod", "listen", "fcntl", ...) failed with errorNumber.
    static AgentSocketError system(std::string call, int errorNumber);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& call() const { return call_; }
    int errorNumber() const { return errorNumber_; }

    // A description for the log.
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const AgentSocketError& other) const {
        return kind_ == other.kind_ && path_ == other.path_ && call_ == other.call_ &&
               errorNumber_ == other.errorNumber_;
    }

private:
    AgentSocketError(Kind kind, std::string path, std::string call, int errorNumber);

    Kind kind_;
    std::string path_;
    std::string call_;
    int errorNumber_ = 0;
    std::string description_;
};

// Socket helpers shared by the server and the client.
namespace UnixSocket {

using Clock = std::chrono::steady_clock;

// Longest path a socket address holds, leaving room for the terminating zero.
inline constexpr size_t maxPathLength = 103;

// Nothing when the path is empty or longer than maxPathLength bytes.
std::optional<sockaddr_un> address(const std::filesystem::path& path);

// A non-blocking listening descriptor on a fresh socket file of mode 0600; whatever was at
// the path is replaced. Throws AgentSocketError.
int listen(const std::filesystem::path& path);

// Sets the send time-out, at least 1 ms (zero would mean no limit). Failures are ignored.
void configure(int descriptor, Clock::duration sendTimeout);

// The first line without its line feed, or nothing on a read error, at the deadline or when
// the line grows past limit bytes. Bytes after the first line feed are dropped. At the end of
// the stream a non-empty last line without line feed counts.
std::optional<std::string> readLine(int descriptor, size_t limit, Clock::time_point deadline);

// A connected, configured, blocking descriptor, or nothing.
std::optional<int> connect(const std::filesystem::path& path, Clock::duration sendTimeout);

// Whether the connected peer runs as user; false when that cannot be told.
bool peerIsUser(int descriptor, uid_t user);

} // namespace UnixSocket

// Serves the agent socket: one message line in, at most one reply line out per connection.
// One thread serves every connection: it accepts, reads request lines as their bytes arrive,
// decodes them and hands each message to the handler, and finishes replies that do not fit
// the socket at once. At most connectionLimit connections are served at once; past that, each
// new connection closes the oldest one still waiting for its request line (a new one is closed
// at once only when all of them wait for replies), so idle or slow clients cost neither threads
// nor descriptors beyond the bound and never keep out a client that sends its request.
class AgentSocketServer {
public:
    using Clock = std::chrono::steady_clock;

    // The longest request line accepted; the client uses the same limit for replies.
    static constexpr size_t maxLineLength = 1048576;
    static constexpr std::chrono::seconds defaultConnectionDeadline{10};
    static constexpr std::chrono::seconds defaultSendTimeout{10};
    // Past the agent tool's own limit nobody waits for the reply any more.
    static constexpr std::chrono::seconds defaultReplyDeadline{60};
    static constexpr size_t defaultConnectionLimit = 256;

    // Answers one message, once, from any thread and at any time. Copies share the answer:
    // the first call counts, later ones do nothing. Without a reply, or when the last copy
    // is destroyed uncalled, the connection closes without a byte; so it does when no
    // reply came within the reply deadline.
    class Reply {
    public:
        void operator()(std::optional<AgentWire::PolishReply> reply) const;

    private:
        friend class AgentSocketServer;
        struct Slot;
        explicit Reply(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
        std::shared_ptr<Slot> slot_;
    };

    // Runs on the server's thread, one message at a time: it must not block, and answers
    // through the Reply, now or later.
    using Handler = std::function<void(AgentWire::Message, Reply)>;

    // Touches no file and opens no socket. connectionDeadline bounds how long after being
    // accepted a request line may take; sendTimeout bounds writing the reply; replyDeadline
    // bounds how long the handler may take to answer.
    AgentSocketServer(std::filesystem::path path, Handler handler,
                      Clock::duration connectionDeadline = defaultConnectionDeadline,
                      Clock::duration sendTimeout = defaultSendTimeout,
                      size_t connectionLimit = defaultConnectionLimit,
                      Clock::duration replyDeadline = defaultReplyDeadline);
    ~AgentSocketServer();
    AgentSocketServer(const AgentSocketServer&) = delete;
    AgentSocketServer& operator=(const AgentSocketServer&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Creates the socket (and its missing folders, mode 0700) and begins accepting. Does
    // nothing while started. Throws std::filesystem::filesystem_error or AgentSocketError.
    void start();
    // Stops accepting and removes the socket file if it is still the one this server bound.
    // Connections already accepted finish on their own: the server's thread serves them
    // to their end and then ends.
    void stop();

private:
    struct Shared;
    struct Connection;
    struct Loop;
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };

    std::filesystem::path path_;
    std::shared_ptr<const Shared> shared_;

    std::mutex lock_;
    std::shared_ptr<Loop> loop_;
    std::optional<FileIdentity> socketFile_;
};

// The agent tool's side: one connection per call, always closed before returning.
namespace AgentSocketClient {

// Sends the message and waits for the reply until timeout has passed since the call. Nothing
// on any failure: no listener, write, read or decoding failure, time-out, no reply.
std::optional<AgentWire::PolishReply> send(const AgentWire::Message& message,
                                           const std::filesystem::path& socket,
                                           UnixSocket::Clock::duration timeout);

// Writes the message and closes without reading; failures are dropped.
void post(const AgentWire::Message& message, const std::filesystem::path& socket);

// post without ever waiting: false, with no message delivered, when delivering it now would
// have to wait (the application's queue of new connections is full, or the message is too
// large to go out at once); then post it. True otherwise, failures included.
bool tryPost(const AgentWire::Message& message, const std::filesystem::path& socket);

} // namespace AgentSocketClient

} // namespace corvelle
