// Polish round trips through the agent socket (connect, request line, reply line, close),
// against a plain server of the same protocol that answers each connection inline on one
// thread, measured in the same run: what serving many connections at once costs.
#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "OneProcessor.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvelle {
namespace {

using namespace AgentWire;
using Clock = std::chrono::steady_clock;

// Accepts one connection at a time and answers it before the next: no threads, no queues.
class InlineServer {
public:
    // Listens before its thread exists, so a client may connect as soon as the constructor
    // returns: the kernel queues the connection until serve() accepts it.
    explicit InlineServer(const std::filesystem::path& path)
        : path_(path), listener_(UnixSocket::listen(path)) {
        // Only O_NONBLOCK is taken off, the other flags stay. On a non-blocking listener accept4
        // would fail at once while no client waits, and serve() would spin, taking processor time
        // from what is measured.
        int flags = ::fcntl(listener_, F_GETFL);
        ::fcntl(listener_, F_SETFL, flags & ~O_NONBLOCK);
        thread_ = std::thread([this] { serve(); });
    }
    ~InlineServer() {
        // The order matters: first the flag, then a connection that wakes the thread from its
        // blocking accept4, where it cannot see the flag. listener_ is closed only after the join,
        // as the thread uses it until then.
        isDone_ = true;
        if (auto fd = UnixSocket::connect(path_, std::chrono::seconds(1)))
            ::close(*fd);
        thread_.join();
        ::close(listener_);
    }

private:
    void serve() {
        while (!isDone_) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            auto line = UnixSocket::readLine(fd, AgentSocketServer::maxLineLength,
                                             Clock::now() + std::chrono::seconds(10));
            if (line) {
                // An exception leaving the thread's function would end the process, so a line that
                // does not decode only has its connection closed, with no reply.
                try {
                    const Message message = decode<Message>(*line);
                    if (const auto* request = message.polish())
                        writeAll(encode(PolishReply{request->text, Outcome::unchanged, {}}), fd);
                } catch (const DecodingError&) {
                }
            }
            ::close(fd);
        }
    }

    std::filesystem::path path_;
    int listener_;
    // Atomic because the destructor sets it on one thread while serve() reads it on another.
    std::atomic<bool> isDone_{false};
    std::thread thread_;
};

void PolishRoundTrip(benchmark::State& state, bool oneProcessor) {
    std::optional<OneProcessor> pinned;
    if (oneProcessor)
        pinned.emplace();
    std::string folder = "/tmp/cvb.XXXXXX";
    if (!::mkdtemp(folder.data()))
        return state.SkipWithError("mkdtemp failed");
    const auto socket = std::filesystem::path(folder) / "agent.sock";
    const auto anchorSocket = std::filesystem::path(folder) / "inline.sock";
    double served = 0;
    double anchored = 0;
    {
        // Both servers live in this inner scope, so they are gone before the folder is removed:
        // the anchor's destructor still connects through its socket's path. The handler reads
        // polish() unchecked, which holds because only a PolishRequest is sent here.
        AgentSocketServer server(socket, [](Message message, AgentSocketServer::Reply reply) {
            reply(PolishReply{message.polish()->text, Outcome::unchanged, {}});
        });
        server.start();
        InlineServer anchor(anchorSocket);
        const Message message(PolishRequest{AgentTool::claudeCode, "slack", "slack", "send_message",
                                            "Hey team, the deploy to staging is done. Please have a look!",
                                            false});
        for (auto _ : state) {
            const auto start = Clock::now();
            auto inlineReply = AgentSocketClient::send(message, anchorSocket, replyTimeout);
            const auto middle = Clock::now();
            auto reply = AgentSocketClient::send(message, socket, replyTimeout);
            const auto end = Clock::now();
            if (!reply || !inlineReply) {
                state.SkipWithError("no reply");
                break;
            }
            anchored += std::chrono::duration<double>(middle - start).count();
            served += std::chrono::duration<double>(end - middle).count();
            // Only the agent server's trip is the benchmark's own time; the inline one shows in
            // the counters alone.
            state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
        }
    }
    std::filesystem::remove_all(folder);
    const double count = static_cast<double>(state.iterations());
    // With 1000 rounds, 0.05 s served and 0.04 s anchored, this gives 20,000 and 25,000 a second
    // and a ratio of 0.8: below 1, the agent server is the slower.
    state.counters["server_per_s"] = count / served;
    state.counters["inline_per_s"] = count / anchored;
    state.counters["ratio"] = anchored / served;
}
BENCHMARK_CAPTURE(PolishRoundTrip, any_processor, false)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PolishRoundTrip, one_processor, true)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace corvelle

BENCHMARK_MAIN();
