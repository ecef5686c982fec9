// Agent polish requests through the application's real socket and polish service, with the real
// service client against the fake rewrite service answering at once: requests answered per second
// and the time each one adds over the fake service's own time (the same rewrite asked of the
// service client directly, in the same event loop). Prints both and the ratio, and beside them the
// bare socket round trip (a server that answers on the connection's own thread) in the same run.
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvelleEngine/Agents/AgentPolishService.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "QtBenchmark.h"
#include "Support/FakeRewriteService.h"
#include "Support/MemorySessionTokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace corvelle {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeRewriteService;

const std::string message = "hey team, can someone maybe look at the staging deploy when u get a sec? thx";
const std::string polished =
    "Hi team, could someone look at the staging deploy when you have a moment? Thanks!";

// The agent tool's side: one thread that sends a request each time it is asked, as the proxy's
// send queue does.
class AgentClient {
public:
    explicit AgentClient(std::filesystem::path socket)
        : socket_(std::move(socket)), thread_([this] { run(); }) {}
    // Sends to another socket from now on; call while no request runs.
    void retarget(std::filesystem::path socket) {
        std::lock_guard lock(mutex_);
        socket_ = std::move(socket);
    }
    // The flag is set under the mutex, so the thread cannot miss it between checking its condition
    // and going to sleep. A request already under way is not interrupted: join waits until it
    // returns.
    ~AgentClient() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Returns at once; the caller polls isDone(). `done_` is cleared before the thread is woken,
    // because clearing it later could erase the completion of a fast request and leave the caller
    // waiting. `pending_` is a flag, not a queue, so a second call must wait until the first
    // request is done.
    void send() {
        done_ = false;
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        wake_.notify_all();
    }
    bool isDone() const { return done_.load(); }
    // Read it only after isDone() has returned true and before the next send(): the thread writes
    // `reply_` without the mutex, and storing `done_` afterwards is what makes it visible here.
    const std::optional<AgentWire::PolishReply>& reply() const { return reply_; }

private:
    void run() {
        const AgentWire::Message request(AgentWire::PolishRequest{AgentTool::claudeCode, "slack", "slack",
                                                                  "slack_post_message", message, false});
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            // Stopping is checked first, so a request still pending at destruction is dropped.
            if (stopping_)
                return;
            pending_ = false;
            // Copied under the mutex, which is then released, so that the blocking send holds up
            // neither the destructor nor retarget().
            const auto socket = socket_;
            lock.unlock();
            reply_ = AgentSocketClient::send(request, socket, AgentWire::replyTimeout);
            done_ = true;
        }
    }

    std::filesystem::path socket_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::atomic<bool> done_{false};
    std::optional<AgentWire::PolishReply> reply_;
    // Declared last because members are initialized in this order: run() starts at once and uses
    // the mutex, the condition variable and the flags.
    std::thread thread_;
};

void PolishThroughSocket(benchmark::State& state) {
    std::string folder = "/tmp/cvp.XXXXXX";
    if (!::mkdtemp(folder.data()))
        return state.SkipWithError("mkdtemp failed");
    const auto socket = std::filesystem::path(folder) / "agent.sock";
    {
        // The inner block makes the client, both servers and the services go out of scope before
        // the folder with their sockets is removed.
        FakeRewriteService service;
        // The stream is a single `done` event with the whole rewrite. Its text must stay equal to
        // `polished`, which the loop checks each reply against.
        service.rewriteStream = FakeRewriteService::eventStream({QByteArray::fromStdString(nlohmann::json{
            {"type", "done"}, {"result", "rewrite"}, {"revised", polished}, {"rationale", "Clearer"}}
                                                                                               .dump())});
        auto tokens = std::make_shared<testing::MemorySessionTokens>();
        tokens->token = service.grantSession();
        auto limits = std::make_shared<ManualClock>();
        CorvelleAPI api(APIConfiguration{service.baseURL(), std::nullopt}, CorvelleAPI::sharedSession(),
                        tokens, &APITransport::liveRequestID, &QDateTime::currentDateTimeUtc, nullptr,
                        limits);

        MemoryUserDefaults defaults;
        AppSettings settings(defaults);
        // The same tool that AgentClient names in its request; change the two together.
        settings.setPolishing(AgentTool::claudeCode, true);
        AgentMessageLog log(std::nullopt);
        AgentToolsReports reports;
        // Nothing here moves this clock or `limits`; the measured times come from steady_clock.
        ManualClock clock;
        AgentReviewStore reviews(clock);
        AgentPolishService polish(settings, reviews, log, reports, api.rewrites(), clock,
                                  AgentWire::rewriteTimeout);
        // Declared after `polish`, whose handler it calls, so it is destroyed before it.
        AgentSocketServer server(socket, polish.socketHandler());
        server.start();
        const auto bareSocket = std::filesystem::path(folder) / "bare.sock";
        // Answers with the same text as the real service, so the two socket times differ by the
        // work behind the socket and not by the length of the text.
        AgentSocketServer bare(bareSocket, [](AgentWire::Message, AgentSocketServer::Reply reply) {
            reply(AgentWire::PolishReply{polished, AgentWire::Outcome::polished, {}});
        });
        bare.start();
        // Last of the block's objects with a thread to join, so it is destroyed first, while both
        // servers still exist.
        AgentClient client(socket);

        const RewriteRequest direct{
            QString::fromStdString(message), "Slack", WritingKind::message, {}, RewriteSource::agent};
        double roadSeconds = 0;
        double serviceSeconds = 0;
        double bareSeconds = 0;
        for (auto _ : state) {
            // The anchor: the same rewrite from the service client alone.
            auto start = Clock::now();
            auto stream = api.rewrites()->rewrite(direct);
            bool ended = false;
            QObject::connect(stream.get(), &RewriteStream::finished, [&] { ended = true; });
            if (!spinUntil([&] { return ended; }))
                return state.SkipWithError("the service did not answer");
            serviceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            // Released after the time is taken, so its teardown is not counted, and while `ended`,
            // which its connection refers to, is still in scope.
            stream.reset();

            start = Clock::now();
            client.send();
            // The blocking send runs on the client's thread, which leaves this one free to keep
            // spinning as it did for the direct rewrite.
            if (!spinUntil([&] { return client.isDone(); }))
                return state.SkipWithError("no reply");
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            roadSeconds += took;
            // Only the full road counts as the benchmark's time; the direct rewrite and the bare
            // round trip appear in the counters alone.
            state.SetIterationTime(took);
            // Comparing the text catches a reply that came back in time but without the rewrite,
            // which would make the road look faster than it is.
            if (!client.reply() || client.reply()->text != polished)
                return state.SkipWithError("unexpected reply");

            // Allowed here because isDone() was true, so no request is running. The socket is set
            // back at the end of the iteration, or the next one would time the bare server as the
            // real road.
            client.retarget(bareSocket);
            start = Clock::now();
            client.send();
            if (!spinUntil([&] { return client.isDone(); }))
                return state.SkipWithError("no bare reply");
            bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            client.retarget(socket);
        }
        server.stop();
        bare.stop();
        const double count = double(state.iterations());
        // With 900 us for the road and 600 us for the service, this gives about 1111 requests per
        // second, added_us 300 and ratio 1.5.
        state.counters["requests_per_s"] = count / roadSeconds;
        state.counters["request_us"] = roadSeconds * 1e6 / count;
        state.counters["fake_service_us"] = serviceSeconds * 1e6 / count;
        state.counters["added_us"] = (roadSeconds - serviceSeconds) * 1e6 / count;
        state.counters["ratio"] = roadSeconds / serviceSeconds;
        state.counters["bare_socket_us"] = bareSeconds * 1e6 / count;
    }
    std::filesystem::remove_all(folder);
}
// The fixed count means 300 direct rewrites and 600 socket requests, two per iteration.
BENCHMARK(PolishThroughSocket)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvelle

CORVELLE_QT_BENCHMARK_MAIN()
