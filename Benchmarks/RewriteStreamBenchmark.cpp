// The rewrite stream's two speeds: how fast the event parser takes a realistic answer apart
// (beside a bare scan for line feeds over the same bytes), and how long an update takes from
// its first byte on the wire to the consumer over loopback (beside a plain TCP echo of one
// byte in the same event loop). Each reports its anchor and the ratio.
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvelleEngine/API/RewriteEvent.h"
#include "CorvelleEngine/API/ServerSentEvents.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "QtBenchmark.h"
#include "Support/FakeRewriteService.h"
#include "Support/MemorySessionTokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeRewriteService;

// An answer as the service streams it: tells, then an update per word carrying the whole
// rewrite and rationale so far, then the completing event; about 27 KB.
QByteArray realisticStream() {
    const std::string words =
        "Thanks for the quick turnaround on the draft. I went through it this morning and left a few notes "
        "in the margins: the intro reads well, the numbers in section two need a source, and the closing "
        "paragraph could be shorter. Could you send the revised version by Thursday so that Mia has time "
        "to review it before the meeting? Grüße aus Berlin, und danke noch einmal für die Hilfe! ";
    QByteArray body = ": stream opened\n\n";
    body +=
        "event: tells\ndata: " +
        QByteArray::fromStdString(nlohmann::json{
            {"type", "tells"}, {"tells", {{{"start", 0}, {"length", 6}}, {{"start", 40}, {"length", 12}}}}}
                                      .dump()) +
        "\n\n";
    std::string revised;
    std::string rationale;
    for (size_t at = 0; at < words.size();) {
        const size_t next = words.find(' ', at + 1);
        revised += words.substr(at, (next == std::string::npos ? words.size() : next) - at);
        at = next == std::string::npos ? words.size() : next;
        if (rationale.size() < 120)
            rationale += "Shorter. ";
        body +=
            "event: update\r\ndata: " +
            QByteArray::fromStdString(
                nlohmann::json{{"type", "update"}, {"revised", revised}, {"rationale", rationale}}.dump()) +
            "\r\n\r\n";
    }
    body += "event: done\ndata: " +
            QByteArray::fromStdString(nlohmann::json{
                {"type", "done"},
                {"result", "rewrite"},
                {"revised", revised},
                {"rationale", rationale}}.dump()) +
            "\n\n";
    return body;
}

// Feeds the answer in segments of the size TCP usually delivers.
template <typename OnEvent> void parse(const QByteArray& body, OnEvent onEvent) {
    ServerSentEventParser parser;
    constexpr qsizetype segment = 1448;
    for (qsizetype at = 0; at < body.size(); at += segment) {
        QByteArrayView rest(body.constData() + at, std::min(segment, body.size() - at));
        while (auto event = parser.consume(rest))
            onEvent(*event);
    }
    if (auto event = parser.finish())
        onEvent(*event);
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void EventParserThroughput(benchmark::State& state) {
    const QByteArray body = realisticStream();
    double scanSeconds = 0;
    double parseSeconds = 0;
    double decodeSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        size_t lines = 0;
        for (const char* p = body.constData();
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(body.constData() + body.size() - p))));
             ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
        scanSeconds += seconds(start);

        start = Clock::now();
        size_t events = 0;
        parse(body, [&](const ServerSentEvent& event) { events += event.data.size() > 0; });
        benchmark::DoNotOptimize(events);
        const double parsed = seconds(start);
        parseSeconds += parsed;
        state.SetIterationTime(parsed);

        start = Clock::now();
        parse(body,
              [&](const ServerSentEvent& event) { benchmark::DoNotOptimize(RewriteEvent::decode(event)); });
        decodeSeconds += seconds(start);
    }
    const double megabytes = double(body.size()) * double(state.iterations()) / 1e6;
    state.counters["parser_MBps"] = megabytes / parseSeconds;
    state.counters["scan_MBps"] = megabytes / scanSeconds;
    state.counters["ratio"] = parseSeconds / scanSeconds;
    state.counters["with_decode_MBps"] = megabytes / decodeSeconds;
    state.SetBytesProcessed(int64_t(body.size()) * int64_t(state.iterations()));
}
BENCHMARK(EventParserThroughput)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Lets whatever is in flight settle, so the measured bytes meet an idle client.
void settle() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!elapsed.hasExpired(3))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void FirstUpdateOverLoopback(benchmark::State& state) {
    FakeRewriteService service;
    auto tokens = std::make_shared<testing::MemorySessionTokens>();
    tokens->token = service.grantSession();
    CorvelleAPI api(APIConfiguration{service.baseURL(), std::nullopt}, CorvelleAPI::sharedSession(), tokens,
                    &APITransport::liveRequestID, &QDateTime::currentDateTimeUtc, nullptr,
                    std::make_shared<ManualClock>());
    const QByteArray firstEvent =
        "data: " +
        QByteArray::fromStdString(
            nlohmann::json{{"type", "update"}, {"revised", "Hi"}, {"rationale", ""}}.dump()) +
        "\n\n";

    // The anchor: one byte from a server socket to a client socket in the same loop.
    QTcpServer echoServer;
    echoServer.listen(QHostAddress::LocalHost, 0);
    QTcpSocket echoClient;
    echoClient.connectToHost(QHostAddress::LocalHost, echoServer.serverPort());
    spinUntil([&] { return echoServer.hasPendingConnections(); });
    QTcpSocket* echoPeer = echoServer.nextPendingConnection();
    spinUntil([&] { return echoClient.state() == QAbstractSocket::ConnectedState; });

    double echoSeconds = 0;
    double updateSeconds = 0;
    for (auto _ : state) {
        service.script("/v1/rewrite",
                       FakeRewriteService::eventStreamReply({}, FakeRewriteService::Ending::stall, 0));
        const int before = service.count("/v1/rewrite");
        auto stream = api.rewrites()->rewrite(RewriteRequest{
            "Hey, can u send it tmrw?", "Mail", WritingKind::message, {}, RewriteSource::typing});
        bool updated = false;
        Clock::time_point arrived;
        QObject::connect(stream.get(), &RewriteStream::updated, [&] {
            arrived = Clock::now();
            updated = true;
        });
        if (!spinUntil([&] { return service.count("/v1/rewrite") > before; }))
            return state.SkipWithError("no request");
        settle();
        const auto sent = Clock::now();
        service.continueStalled(firstEvent);
        if (!spinUntil([&] { return updated; }))
            return state.SkipWithError("no update");
        const double took = std::chrono::duration<double>(arrived - sent).count();
        updateSeconds += took;
        state.SetIterationTime(took);
        stream.reset();

        bool echoed = false;
        Clock::time_point echoArrived;
        const auto connection = QObject::connect(&echoClient, &QTcpSocket::readyRead, [&] {
            echoArrived = Clock::now();
            echoClient.readAll();
            echoed = true;
        });
        settle();
        const auto echoSent = Clock::now();
        echoPeer->write("x");
        echoPeer->flush();
        spinUntil([&] { return echoed; });
        QObject::disconnect(connection);
        echoSeconds += std::chrono::duration<double>(echoArrived - echoSent).count();
    }
    const double count = double(state.iterations());
    state.counters["first_update_us"] = updateSeconds * 1e6 / count;
    state.counters["tcp_echo_us"] = echoSeconds * 1e6 / count;
    state.counters["ratio"] = updateSeconds / echoSeconds;
}
BENCHMARK(FirstUpdateOverLoopback)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvelle

CORVELLE_QT_BENCHMARK_MAIN()
