/*
 * Runs the socket server and client against each other, and each against raw sockets, inside one
 * process. A request travels as one encoded line; the server hands the decoded message and a reply
 * function to the handler, and that function sends at most one line back before the connection
 * closes. The fixture's handler picks its reaction by the request text and records what it saw
 * under a lock, so tests wait on its lists instead of sleeping. The remaining tests cover
 * deadlines, floods of connections, socket file ownership and modes, and starting and stopping.
 */
#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "Support/TempDir.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using namespace AgentWire;
using testing::TempDir;

// Generous limits that only keep a broken build from hanging; no test waits them out.
constexpr auto safetyNet = 20s;

// These two give the defaults in the clock's own duration type, for a test that must pass them by
// position to reach a later constructor argument.
constexpr AgentSocketServer::Clock::duration defaultConnectionDeadline() {
    return AgentSocketServer::defaultConnectionDeadline;
}
constexpr AgentSocketServer::Clock::duration defaultSendTimeout() {
    return AgentSocketServer::defaultSendTimeout;
}

// Only the text varies between requests, because the fixture's handler chooses its reaction by it.
PolishRequest request(std::string text) {
    return {AgentTool::cursor, "slack", "slack", "send_message", std::move(text), false};
}

std::string replyLine(std::string text) {
    return encode(PolishReply{std::move(text), Outcome::polished, {}});
}

// Connects, writes the bytes, optionally ends the writing side, and returns all the server
// sent until it closed the connection (nothing if it never did).
std::optional<std::string> exchange(const std::filesystem::path& socket, std::string_view bytes,
                                    bool endWriting = false) {
    auto fd = UnixSocket::connect(socket, safetyNet);
    if (!fd)
        return std::nullopt;
    writeAll(bytes, *fd); // fails when the server drops the connection early
    // Only the writing half is closed, so the server sees the end of input and its reply can still
    // be read.
    if (endWriting)
        ::shutdown(*fd, SHUT_WR);
    std::string received;
    char chunk[4096];
    for (;;) {
        pollfd readable{*fd, POLLIN, 0};
        // The limit covers each wait, not the whole exchange. Giving up here returns nothing,
        // which keeps a connection that stayed open apart from one closed without a byte, returned
        // as an empty string.
        if (::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(safetyNet).count())) != 1) {
            ::close(*fd);
            return std::nullopt;
        }
        ssize_t count = ::read(*fd, chunk, sizeof chunk);
        if (count <= 0)
            break; // end, or reset by a server that left bytes unread
        received.append(chunk, static_cast<size_t>(count));
    }
    ::close(*fd);
    return received;
}

// Returns the file type bits together with the permissions, so callers mask with 07777 to compare
// permissions. lstat reports a symbolic link itself and not its target.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// Gives 0 when there is no such file, so two missing files would compare equal.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A server in a fresh folder whose handler answers a polish request with the length of its
// text, and reacts to a few texts as named. Requests whose text is "hold" are kept for the test.
class AgentSocketTest : public ::testing::Test {
protected:
    // Declared first because the socket path is built from it, and so destroyed last.
    TempDir temp;
    std::filesystem::path socket = temp / "agent.sock";

    // Guards received and held, which the handler fills while the test's thread reads them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Message> received;
    // Copies of reply functions. A copy kept here leaves the request open to an answer, whereas
    // the "drop" case lets the last one go and the connection closes unanswered.
    std::vector<AgentSocketServer::Reply> held;

    AgentSocketServer::Handler handler() {
        return [this](Message message, AgentSocketServer::Reply reply) {
            {
                // The message is recorded before any reply is made, so a client that has its
                // answer can count on finding its message in the list. The lock ends with this
                // block, so replying and throwing happen without it.
                std::lock_guard guard(lock);
                received.push_back(message);
                if (message.polish() && message.polish()->text == "hold")
                    held.push_back(reply);
            }
            changed.notify_all();
            const auto* polish = message.polish();
            // A tools report has no answer; replying with nothing ends its connection.
            if (!polish)
                return reply(std::nullopt);
            const std::string& text = polish->text;
            if (text == "hold" || text == "drop")
                return;
            if (text == "throw")
                throw std::runtime_error("handler failed");
            if (text == "silent")
                return reply(std::nullopt);
            // There is no return here: the length reply below follows as the second answer, and
            // only "first" may reach the client.
            if (text == "twice")
                reply(PolishReply{"first", Outcome::unchanged, {}});
            if (text == "with reason")
                return reply(PolishReply::asWritten(text, "Not a known connector."));
            reply(PolishReply{std::to_string(text.size()), Outcome::polished, {}});
        };
    }

    // Waits until the handler has seen count messages.
    bool waitForMessages(size_t count) {
        // The list is never cleared, so count covers the messages since the start of the test.
        // False means the time ran out.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, safetyNet, [&] { return received.size() >= count; });
    }

    bool waitForHeld(size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, safetyNet, [&] { return held.size() >= count; });
    }
};

TEST_F(AgentSocketTest, AnswersEachConnectionWithAtMostOneLine) {
    AgentSocketServer server(socket, handler());
    server.start();

    // Text that makes the request line exactly as long as the limit.
    const size_t frame = encode(Message(request(""))).size() - 1;
    // Each 'a' takes one byte in the encoded line, so the padding is the limit less the size of a
    // request with empty text. The line feed was taken off that size because the limit does not
    // count it.
    const std::string fits(AgentSocketServer::maxLineLength - frame, 'a');
    const std::string line = encode(Message(request("hello")));

    struct Case {
        const char* name;
        std::string bytes;
        bool endWriting;
        std::string expected;
    };
    // An empty expected string means that the server closed the connection without a reply. A
    // connection left open makes exchange return nothing, which fails the case too.
    const Case cases[] = {
        {"a polish request", line, false, replyLine("5")},
        {"a line without line feed, then the end of writing", line.substr(0, line.size() - 1), true,
         replyLine("5")},
        {"bytes after the first line feed are ignored", line + encode(Message(request("second"))), false,
         replyLine("5")},
        {"a reply with its reason", encode(Message(request("with reason"))), false,
         encode(PolishReply::asWritten("with reason", "Not a known connector."))},
        {"a request line of exactly the limit", encode(Message(request(fits))), false,
         replyLine(std::to_string(fits.size()))},
        {"one byte over the limit", encode(Message(request(fits + "a"))), false, ""},
        {"an undecodable line", "{\"polish\":{}}\n", false, ""},
        {"an empty line", "\n", false, ""},
        {"a tools report", encode(Message(ToolsReport{AgentTool::vsCode, "mail", "gmail", {}})), false, ""},
        {"a handler that answers nothing", encode(Message(request("silent"))), false, ""},
        {"a handler that drops its reply", encode(Message(request("drop"))), false, ""},
        {"a handler that throws", encode(Message(request("throw"))), false, ""},
        {"a handler that answers twice", encode(Message(request("twice"))), false,
         encode(PolishReply{"first", Outcome::unchanged, {}})},
    };
    // One server takes the cases in turn, so each case also shows that the one before it, such as
    // the throwing handler, left the server working.
    for (const auto& c : cases)
        EXPECT_EQ(exchange(socket, c.bytes, c.endWriting), c.expected) << c.name;
}

TEST_F(AgentSocketTest, ClientSendsAndPosts) {
    AgentSocketServer server(socket, handler());
    server.start();

    EXPECT_EQ(AgentSocketClient::send(Message(request("with reason")), socket, safetyNet),
              PolishReply::asWritten("with reason", "Not a known connector."));
    EXPECT_EQ(AgentSocketClient::send(Message(request("silent")), socket, safetyNet), std::nullopt);

    const ToolsReport report{AgentTool::claudeCode, "slack", "slack", {"send_message", "reply"}};
    AgentSocketClient::post(Message(report), socket);
    const ToolsReport quick{AgentTool::cursor, "team", "slack", {}};
    EXPECT_TRUE(AgentSocketClient::tryPost(Message(quick), socket));
    // The two sends above are messages 0 and 1, which puts the reports at 2 and 3. Posts bring
    // back no reply, so the handler's list is the way to learn that they arrived.
    ASSERT_TRUE(waitForMessages(4));
    std::lock_guard guard(lock);
    ASSERT_NE(received[2].toolsReport(), nullptr);
    EXPECT_EQ(*received[2].toolsReport(), report);
    ASSERT_NE(received[3].toolsReport(), nullptr);
    EXPECT_EQ(*received[3].toolsReport(), quick);
}

// A listener that accepts nothing: once its queue of new connections is full, a post that
// must not wait says so instead of blocking; every post it took was delivered whole, and
// once there is room again posts get through.
TEST_F(AgentSocketTest, PostThatMustNotWaitGivesWayToAFullQueue) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const auto address = UnixSocket::address(socket);
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)), 0);
    // On Linux a backlog of 0 still lets a connection wait unaccepted, so the first post gets
    // through and a later one meets a full queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    const ToolsReport report{AgentTool::cursor, "team", "slack", {"send_message"}};
    std::string expected = encode(Message(report));
    // readLine returns a line without its line feed.
    expected.pop_back(); // the line feed

    // The cap of 64 ends the loop even if tryPost never reports a full queue, and the check below
    // then fails.
    int taken = 0;
    while (taken < 64 && AgentSocketClient::tryPost(Message(report), socket))
        ++taken;
    EXPECT_GE(taken, 1);
    EXPECT_LT(taken, 64);

    auto acceptOne = [&] {
        // accept waits without a limit here, so this is called only when a post is known to be
        // queued.
        const int connection = ::accept(listener, nullptr, nullptr);
        auto line = UnixSocket::readLine(connection, AgentSocketServer::maxLineLength,
                                         UnixSocket::Clock::now() + safetyNet);
        ::close(connection);
        return line;
    };
    // Accepting exactly as many connections as were taken empties the queue, which makes room for
    // the next post.
    for (int index = 0; index < taken; ++index)
        EXPECT_EQ(acceptOne(), expected);
    EXPECT_TRUE(AgentSocketClient::tryPost(Message(report), socket));
    EXPECT_EQ(acceptOne(), expected);
    ::close(listener);
}

TEST_F(AgentSocketTest, ClientGetsNothingWithoutAListeningApplication) {
    // The 100 characters together with the folder's own path go past the 103 bytes a socket path
    // may have.
    const std::filesystem::path tooLong = temp / std::string(100, 'x');
    // A socket file left behind by a process that is gone: connecting is refused.
    const auto stale = temp / "stale.sock";
    ::close(UnixSocket::listen(stale));
    // Closing a bound socket does not remove its file. This path therefore exists without a
    // listener, while the fixture's socket path has no file at all.
    ASSERT_TRUE(S_ISSOCK(modeOf(stale)));

    for (const std::filesystem::path& path : {socket, stale, tooLong}) {
        EXPECT_EQ(AgentSocketClient::send(Message(request("hi")), path, replyTimeout), std::nullopt) << path;
        AgentSocketClient::post(Message(request("hi")), path);
        // True does not mean delivered: false is kept for a full queue, and here there is nobody
        // to wait for.
        EXPECT_TRUE(AgentSocketClient::tryPost(Message(request("hi")), path)) << path;
    }
}

TEST_F(AgentSocketTest, ClientRefusesRepliesThatAreNotReplies) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<PolishReply> expected;
    };
    // The text in the last case is already as long as the limit, so the JSON around it takes the
    // line over.
    const Case cases[] = {
        {"a reply line", replyLine("ok"), PolishReply{"ok", Outcome::polished, {}}},
        {"a last line without line feed", R"({"outcome":"unchanged","text":"ok"})",
         PolishReply{"ok", Outcome::unchanged, {}}},
        {"no bytes", "", std::nullopt},
        {"not JSON", "polished\n", std::nullopt},
        {"no outcome",
         R"({"text":"ok"})"
         "\n",
         std::nullopt},
        {"an unknown outcome",
         R"({"outcome":"rewritten","text":"ok"})"
         "\n",
         std::nullopt},
        {"a reply over the limit", replyLine(std::string(AgentSocketServer::maxLineLength, 'a')),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A stand-in application that reads the request line and writes the case's answer.
        int listener = UnixSocket::listen(socket);
        // The listener exists before the client connects, so the connection can queue even if this
        // thread has not run yet. From the second case on, listening also has to replace the
        // socket file that the previous case left.
        std::thread application([&] {
            pollfd readable{listener, POLLIN, 0};
            // The time limit lets the thread end, and the join below return, even if no client
            // ever connects.
            ASSERT_EQ(::poll(&readable, 1, 20000), 1);
            int fd = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(fd, 0);
            auto line = UnixSocket::readLine(fd, AgentSocketServer::maxLineLength,
                                             UnixSocket::Clock::now() + safetyNet);
            EXPECT_EQ(line.value_or("") + "\n", encode(Message(request("hi"))));
            writeAll(c.answer, fd);
            ::close(fd);
        });
        EXPECT_EQ(AgentSocketClient::send(Message(request("hi")), socket, safetyNet), c.expected) << c.name;
        // The thread uses the listener and the case by reference, so it must end before the
        // listener is closed and the loop moves on.
        application.join();
        ::close(listener);
    }
}

TEST_F(AgentSocketTest, DropsAClientThatSendsNothingAtItsDeadline) {
    // The 50 ms are the time a connection has to deliver its request line. An empty string from
    // exchange shows the close; the last request shows that the deadline ended those connections
    // and not the server.
    AgentSocketServer server(socket, handler(), 50ms);
    server.start();
    EXPECT_EQ(exchange(socket, ""), "");
    EXPECT_EQ(exchange(socket, "{\"polish\":"), "") << "half a line";
    EXPECT_EQ(AgentSocketClient::send(Message(request("abc")), socket, safetyNet),
              (PolishReply{"3", Outcome::polished, {}}));
}

TEST_F(AgentSocketTest, LateRepliesAreDroppedAndTheServerKeepsServing) {
    AgentSocketServer server(socket, handler());
    server.start();

    // The client stops waiting before the reply; writing it then fails without a SIGPIPE.
    EXPECT_EQ(AgentSocketClient::send(Message(request("hold")), socket, 100ms), std::nullopt);
    ASSERT_TRUE(waitForHeld(1));
    // Reading without the lock works here because the only held request has been recorded and no
    // other client is running.
    AgentSocketServer::Reply late = held[0];
    // The reply is made on a thread that is not the handler's, which a reply function has to
    // allow. Joining at once makes the failed write happen before the next request.
    std::thread([late] { late(PolishReply{"too late", Outcome::polished, {}}); }).join();

    EXPECT_EQ(AgentSocketClient::send(Message(request("abcd")), socket, safetyNet),
              (PolishReply{"4", Outcome::polished, {}}));
}

TEST_F(AgentSocketTest, ServesManyWaitingClientsAtOnce) {
    constexpr size_t clients = 200;
    // Both are declared before the server because its handler refers to them, so they outlive it.
    std::mutex pendingLock;
    std::vector<std::pair<std::string, AgentSocketServer::Reply>> pending;
    // Nobody is answered until every client waits; then all are answered, last first.
    AgentSocketServer server(socket, [&](Message message, AgentSocketServer::Reply reply) {
        std::lock_guard guard(pendingLock);
        pending.emplace_back(message.polish()->text, std::move(reply));
        // The handler returns with its request unanswered. A server that finished one client
        // before taking the next would never gather 200, and its clients would run out of time.
        if (pending.size() < clients)
            return;
        // Answering in reverse order shows that a reply function belongs to its own connection and
        // not to the client that came first.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            it->second(PolishReply{"Polished " + it->first, Outcome::polished, {}});
    });
    server.start();

    // Sized in advance, so each thread writes an element of its own and the vector never moves
    // while they run.
    std::vector<std::optional<PolishReply>> replies(clients);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            replies[i] =
                AgentSocketClient::send(Message(request("message " + std::to_string(i))), socket, safetyNet);
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < clients; ++i)
        EXPECT_EQ(replies[i], (PolishReply{"Polished message " + std::to_string(i), Outcome::polished, {}}))
            << i;
}

TEST_F(AgentSocketTest, StartsAndStopsOnce) {
    AgentSocketServer idle(temp / "never/agent.sock", handler());
    idle.stop();
    EXPECT_FALSE(std::filesystem::exists(temp / "never")) << "construction and stop touch no file";

    // An ordinary file at the path must not stop the server from starting; start puts its socket
    // there instead.
    testing::writeFile(socket, "left by an earlier run");
    AgentSocketServer server(socket, handler());
    server.start();
    // The inode tells whether the path still names the same file: binding again would have put a
    // new one there.
    const ino_t bound = inodeOf(socket);
    ASSERT_TRUE(S_ISSOCK(modeOf(socket)));
    server.start();
    EXPECT_EQ(inodeOf(socket), bound) << "a second start binds nothing";
    EXPECT_EQ(AgentSocketClient::send(Message(request("ab")), socket, safetyNet),
              (PolishReply{"2", Outcome::polished, {}}));

    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(AgentSocketClient::send(Message(request("ab")), socket, safetyNet), std::nullopt);
    // A second stop is harmless, and the server can be started again after it.
    server.stop();

    server.start();
    EXPECT_EQ(AgentSocketClient::send(Message(request("abc")), socket, safetyNet),
              (PolishReply{"3", Outcome::polished, {}}));
}

TEST_F(AgentSocketTest, StopRemovesOnlyTheFileItBound) {
    AgentSocketServer server(socket, handler());

    // Another process replaced the socket file: it stays.
    server.start();
    std::filesystem::remove(socket);
    int other = UnixSocket::listen(socket);
    const ino_t theirs = inodeOf(socket);
    // The path is unchanged, so a stop that simply removed it would cut new clients off from the
    // other listener.
    server.stop();
    EXPECT_EQ(inodeOf(socket), theirs);
    ::close(other);

    // The file was removed: stop removes nothing and still stops.
    server.start();
    std::filesystem::remove(socket);
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socket));
    server.start();
    EXPECT_TRUE(S_ISSOCK(modeOf(socket)));
}

TEST_F(AgentSocketTest, StopsWhenDestroyedWhileAReplyIsPending) {
    // The answer and the thread live outside the block because the client is still waiting when
    // the server is destroyed.
    std::optional<PolishReply> answer;
    std::thread client;
    {
        AgentSocketServer server(socket, handler());
        server.start();
        client = std::thread(
            [&] { answer = AgentSocketClient::send(Message(request("hold")), socket, safetyNet); });
        ASSERT_TRUE(waitForHeld(1));
    }
    EXPECT_FALSE(std::filesystem::exists(socket));
    // The connection outlives its server and still gets its answer.
    held[0](PolishReply{"after the server", Outcome::polished, {}});
    // The client's thread writes the answer, so it is read only after the join.
    client.join();
    EXPECT_EQ(answer, (PolishReply{"after the server", Outcome::polished, {}}));
}

TEST_F(AgentSocketTest, SocketPathsUpTo103Bytes) {
    // Paths of the given length in bytes, under a folder that does not exist yet.
    auto pathOfLength = [&](size_t length, const char* folder) {
        // The empty last part adds a slash, so the padding becomes the file name: a base of 20
        // bytes gets 83 letters to make 103. The base must be shorter than the wanted length, or
        // the subtraction wraps around.
        auto base = temp / folder / "";
        return std::filesystem::path(base.string() + std::string(length - base.string().size(), 's'));
    };
    const auto fits = pathOfLength(103, "a");
    AgentSocketServer server(fits, handler());
    server.start();
    EXPECT_EQ(AgentSocketClient::send(Message(request("a")), fits, safetyNet),
              (PolishReply{"1", Outcome::polished, {}}));

    const auto tooLong = pathOfLength(104, "b");
    AgentSocketServer refused(tooLong, handler());
    // Caught by hand rather than with EXPECT_THROW so that the error's value can be compared and
    // not just its type.
    try {
        refused.start();
        ADD_FAILURE() << "started on a 104-byte path";
    } catch (const AgentSocketError& error) {
        EXPECT_EQ(error, AgentSocketError::pathTooLong(tooLong.string()));
    }
    EXPECT_TRUE(std::filesystem::is_directory(temp / "b")) << "only the folder was created";
    EXPECT_FALSE(std::filesystem::exists(tooLong));
    // The client reports no error for such a path; it gets nothing, as with a missing server.
    EXPECT_EQ(AgentSocketClient::send(Message(request("a")), tooLong, safetyNet), std::nullopt);
}

TEST_F(AgentSocketTest, StartFailuresAreTyped) {
    testing::writeFile(temp / "file", "not a folder");
    // Construction accepts any path; the failure comes from start, which cannot make a folder
    // below a regular file.
    AgentSocketServer underFile(temp / "file/agent.sock", handler());
    EXPECT_THROW(underFile.start(), std::filesystem::filesystem_error);

    // The folder has something in it, so a removal that would take an empty folder fails and bind
    // finds the path in use.
    std::filesystem::create_directories(temp / "folder/inside");
    AgentSocketServer onFolder(temp / "folder", handler());
    try {
        onFolder.start();
        ADD_FAILURE() << "bound over a folder";
    } catch (const AgentSocketError& error) {
        EXPECT_EQ(error, AgentSocketError::system("bind", EADDRINUSE));
    }
    // A failed start leaves the server stopped; a later start may succeed.
    std::filesystem::remove_all(temp / "folder");
    onFolder.start();
    EXPECT_TRUE(S_ISSOCK(modeOf(temp / "folder")));
}

TEST_F(AgentSocketTest, OnlyTheOwnerReachesTheSocket) {
    std::filesystem::create_directory(temp / "shared");
    std::filesystem::permissions(temp / "shared", std::filesystem::perms(0755));
    const auto path = temp / "shared/created/agent.sock";
    AgentSocketServer server(path, handler());
    // With no umask, a file or folder made without an explicit mode would come out open to
    // everyone and fail the checks below. The umask belongs to the whole process, so it is put
    // back right after start.
    const mode_t previous = ::umask(0); // the modes must not depend on the caller's umask
    server.start();
    ::umask(previous);

    EXPECT_EQ(modeOf(temp / "shared") & 07777, 0755u) << "an existing folder is left as it is";
    EXPECT_EQ(modeOf(temp / "shared/created") & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 07777, 0600u);

    // The peer check compares the connecting process's user with the given one.
    int pair[2];
    // Both ends belong to this process, so the peer is the current user. Adding one to the user id
    // stands for another user without needing one.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(UnixSocket::peerIsUser(pair[0], ::geteuid()));
    EXPECT_FALSE(UnixSocket::peerIsUser(pair[0], ::geteuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A descriptor whose peer cannot be determined counts as a stranger's.
    EXPECT_FALSE(UnixSocket::peerIsUser(ends[0], ::geteuid())) << "not a socket";
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(UnixSocket, SendTimeOutIsAtLeastAMillisecond) {
    struct Case {
        std::chrono::nanoseconds given;
        long seconds;
        long microseconds; // -1: some positive amount below a second
    };
    // Zero, negative and tiny times would become a zero timeval, which the socket option takes as
    // no limit, so they must come out positive. The exact amount is left open because the kernel
    // may round it to its own tick. An ordinary value splits in two: 2500 ms is 2 s and 500000 µs.
    const Case cases[] = {{0ns, 0, -1}, {-5s, 0, -1}, {500ns, 0, -1}, {2500ms, 2, 500000}, {45s, 45, 0}};
    for (const auto& c : cases) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        UnixSocket::configure(fd, c.given);
        timeval value{};
        socklen_t size = sizeof value;
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, &size), 0);
        ::close(fd);
        EXPECT_EQ(value.tv_sec, c.seconds) << c.given.count();
        if (c.microseconds < 0)
            EXPECT_GT(value.tv_usec, 0) << c.given.count() << ": zero would mean no limit";
        else
            EXPECT_EQ(value.tv_usec, c.microseconds) << c.given.count();
    }
}

// On Linux this folder has one entry for each thread of the process.
size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Idle and slow clients cost neither a thread each nor descriptors past the bound, and a flood
// of them never keeps out a client that sends its request: each new connection past the bound
// closes the one that has waited longest for its request line.
TEST_F(AgentSocketTest, AFloodOfIdleOrSlowConnectionsNeverKeepsOutAPromptRequest) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    // Read again because raising the limit may have failed, and the number of clients follows from
    // the limit in force.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    constexpr size_t bound = AgentSocketServer::defaultConnectionLimit;
    // Both ends of a connection are open in this process, so the server's share of descriptors and
    // a margin of 100 are taken off the limit.
    const size_t idle = std::min<size_t>(8000, static_cast<size_t>(files.rlim_cur) - bound - 100);
    ASSERT_GT(idle, 2 * bound) << "the descriptor limit is too low for this test";

    AgentSocketServer server(socket, handler());
    server.start();
    // Counted after start, so the server's own threads are part of the number that must not grow.
    const size_t threads = threadCount();
    std::vector<int> clients;
    for (size_t index = 0; index < idle; ++index) {
        auto fd = UnixSocket::connect(socket, safetyNet);
        ASSERT_TRUE(fd) << index;
        clients.push_back(*fd);
    }
    const auto closedClients = [&] {
        std::vector<size_t> closed;
        for (size_t index = 0; index < clients.size(); ++index) {
            pollfd readable{clients[index], POLLIN, 0};
            // The server sends nothing to these clients, so a descriptor that is ready has been
            // closed by the other end. The indexes come out in the order the clients connected.
            if (::poll(&readable, 1, 0) == 1)
                closed.push_back(index);
        }
        return closed;
    };
    // The server takes connections in order: once the request made after them all is answered,
    // it made room by closing the oldest idle clients and kept the newest ones.
    EXPECT_EQ(AgentSocketClient::send(Message(request("after the idle")), socket, safetyNet),
              (PolishReply{"14", Outcome::polished, {}}));
    std::vector<size_t> closed = closedClients();
    // The request is one connection more than the idle ones, and bound of them may stay. With 10
    // idle clients and a bound of 4, 7 are closed. Seven different indexes ending at 6 can only be
    // 0 to 6, so checking the last one proves that the oldest went.
    ASSERT_EQ(closed.size(), idle - bound + 1);
    EXPECT_EQ(closed.back(), idle - bound);
    EXPECT_EQ(threadCount(), threads);

    // Then slow clients come, each sending the start of a request and never its end: they
    // take the places of the idle ones, and the next request takes the oldest slow one's.
    std::vector<int> slow;
    for (size_t index = 0; index < bound; ++index) {
        auto fd = UnixSocket::connect(socket, safetyNet);
        ASSERT_TRUE(fd) << index;
        // The text is 9 bytes long. MSG_NOSIGNAL turns a write to a closed connection into an
        // error instead of a signal that would end the test program.
        ASSERT_EQ(::send(*fd, "{\"polish\"", 9, MSG_NOSIGNAL), 9) << index;
        slow.push_back(*fd);
    }
    EXPECT_EQ(AgentSocketClient::send(Message(request("among the slow")), socket, safetyNet),
              (PolishReply{"14", Outcome::polished, {}}));
    // With a bound of 4, 3 idle clients were left and the answered request had freed a place. The
    // first slow client takes that place, the other three push out the idle ones, and the request
    // then closes slow client 0 alone. Having sent some bytes does not spare it.
    EXPECT_EQ(closedClients().size(), idle);
    for (size_t index = 0; index < slow.size(); ++index) {
        pollfd readable{slow[index], POLLIN, 0};
        EXPECT_EQ(::poll(&readable, 1, 0), index == 0 ? 1 : 0) << index;
    }
    EXPECT_EQ(threadCount(), threads);
    for (int fd : clients)
        ::close(fd);
    for (int fd : slow)
        ::close(fd);
}

// A handler that keeps its reply for ever holds neither the connection nor the client.
TEST_F(AgentSocketTest, ClosesConnectionsWhoseReplyNeverComes) {
    // The last argument limits the wait for a reply; the earlier ones keep their defaults.
    AgentSocketServer server(socket, handler(), defaultConnectionDeadline(), defaultSendTimeout(),
                             AgentSocketServer::defaultConnectionLimit, 50ms);
    server.start();
    EXPECT_EQ(exchange(socket, encode(Message(request("hold"))), false), "");
    ASSERT_TRUE(waitForHeld(1));
    // The fixture still holds the reply function although its connection is closed. Calling it
    // must do no harm, and the next request shows that the server goes on.
    held[0](PolishReply{"too late", Outcome::polished, {}});
    EXPECT_EQ(AgentSocketClient::send(Message(request("abc")), socket, safetyNet),
              (PolishReply{"3", Outcome::polished, {}}));
}

} // namespace
} // namespace corvelle
