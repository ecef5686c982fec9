#pragma once

#include "CorvelleAgents/Proxy/ToolCallRewriter.h"
#include "CorvelleAgents/Wire/AgentWire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {

// Sits between an AI tool and one MCP stdio server: starts the server as a child and
// relays newline-delimited JSON-RPC both ways. With a rewriter, send calls are held back,
// polished one at a time and then written; cancellations of held calls never reach the
// server; complete tool listings are reported. Every failure of its own forwards the
// agent's bytes as they came.
class StdioProxy {
public:
    // Blocks until the application answers; nothing on any failure. Called from the
    // send-call queue only.
    using Polish = std::function<std::optional<AgentWire::PolishReply>(const AgentWire::PolishRequest&)>;
    // Hands a report over. With mayWait false it returns at once, false when handing over
    // would have to wait; it is then called again with mayWait true from a thread of its own.
    using Report = std::function<bool(const AgentWire::ToolsReport&, bool mayWait)>;

    // How long the server's output may still be read after the server ended, for the last
    // lines it wrote (a descendant may keep the pipe open); time the agent takes to read them
    // does not count.
    static constexpr std::chrono::milliseconds defaultDrainLimit{5000};
    static constexpr std::int32_t launchFailureStatus = 127;

    StdioProxy(std::vector<std::string> command, std::optional<ToolCallRewriter> rewriter, Polish polish,
               Report report, std::chrono::milliseconds drainLimit = defaultDrainLimit);
    ~StdioProxy();
    StdioProxy(const StdioProxy&) = delete;
    StdioProxy& operator=(const StdioProxy&) = delete;

    // Starts the server, relays input -> server -> output and returns once the server has
    // ended: its exit status, 128 plus the signal that ended it, or 127 when it could not
    // be started. Ignores SIGPIPE for the process and, while the server runs, forwards
    // SIGTERM and SIGINT to it. Call once; the process is meant to end right after, since
    // the relay of `input` may still be blocked reading.
    std::int32_t run(int input, int output);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace corvelle
