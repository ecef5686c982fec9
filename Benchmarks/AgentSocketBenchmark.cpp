#include "CorvelleAgents/Wire/AgentSocket.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace corvelle {
namespace {

using namespace AgentWire;

// One polish exchange per iteration (connect, request line, reply line, close) against a
// server whose handler answers at once.
void PolishRoundTrip(benchmark::State& state) {
    std::string folder = "/tmp/cvb.XXXXXX";
    if (!::mkdtemp(folder.data()))
        return state.SkipWithError("mkdtemp failed");
    const auto socket = std::filesystem::path(folder) / "agent.sock";
    {
        AgentSocketServer server(socket, [](Message message, AgentSocketServer::Reply reply) {
            reply(PolishReply{message.polish()->text, Outcome::unchanged, {}});
        });
        server.start();
        const Message message(PolishRequest{AgentTool::claudeCode, "slack", "slack", "send_message",
                                            "Hey team, the deploy to staging is done. Please have a look!",
                                            false});
        for (auto _ : state) {
            auto reply = AgentSocketClient::send(message, socket, replyTimeout);
            if (!reply) {
                state.SkipWithError("no reply");
                break;
            }
            benchmark::DoNotOptimize(reply);
        }
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(PolishRoundTrip)->UseRealTime();

} // namespace
} // namespace corvelle

BENCHMARK_MAIN();
