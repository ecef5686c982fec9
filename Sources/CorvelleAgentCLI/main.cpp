#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Hook/ClaudeCodeHook.h"
#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/Proxy/ProxyInvocation.h"
#include "CorvelleAgents/Proxy/StdioProxy.h"
#include "CorvelleAgents/Wire/AgentSocket.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

constexpr std::string_view usage =
    "usage: corvelle-agent proxy --agent <tool> --server <name> --connector <id> -- <command> [args\u2026]\n"
    "       corvelle-agent hook --agent claude-code\n";

constexpr std::string_view missingFlagsWarning =
    "corvelle-agent: the --agent, --server and --connector flags are missing, malformed or name an "
    "unsupported connector; messages pass through unpolished.\n";

constexpr std::string_view noHomeMessage =
    "corvelle-agent: HOME is not set and /etc/passwd names no home folder for this user, so Corvelle "
    "cannot be found; messages pass through unpolished.\n";

// Ends at once: relay threads may still be blocked reading, and nothing is buffered.
[[noreturn]] void finish(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

[[noreturn]] void exitWithUsage() {
    writeAll(usage, STDERR_FILENO);
    finish(64);
}

// The application's reply limit. CORVELLE_AGENT_REPLY_TIMEOUT_MS (a positive whole number
// of milliseconds) can shorten it, never lengthen it; other values are ignored.
std::chrono::milliseconds replyTimeout() {
    const std::chrono::milliseconds limit = AgentWire::replyTimeout;
    const char* raw = std::getenv("CORVELLE_AGENT_REPLY_TIMEOUT_MS");
    if (!raw)
        return limit;
    const std::string_view text(raw);
    std::uint64_t milliseconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || milliseconds == 0)
        return limit;
    if (milliseconds >= static_cast<std::uint64_t>(limit.count()))
        return limit;
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

// Where the application listens; nothing, after saying so on standard error, where no home
// folder (nor XDG_DATA_HOME) tells.
std::optional<std::filesystem::path> applicationSocket() {
    const auto paths = AgentPaths::current();
    if (paths.dataHome.empty() && !AgentPaths::userHome()) {
        writeAll(noHomeMessage, STDERR_FILENO);
        return std::nullopt;
    }
    return paths.socket();
}

// All of standard input, in `buffer` while it fits and in `spill` beyond it; a read failure
// counts as empty input.
std::string_view readStandardInput(std::span<char> buffer, std::string& spill) {
    char* data = buffer.data();
    size_t capacity = buffer.size();
    size_t size = 0;
    for (;;) {
        if (size == capacity) {
            if (data == buffer.data())
                spill.assign(data, size);
            spill.resize(2 * size);
            data = spill.data();
            capacity = spill.size();
        }
        const ssize_t count = ::read(STDIN_FILENO, data + size, capacity - size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return {};
        if (count == 0)
            return {data, size};
        size += static_cast<size_t>(count);
    }
}

[[noreturn]] void runProxy(const std::vector<std::string>& arguments) {
    auto invocation = ProxyInvocation::parse(arguments);
    if (!invocation)
        exitWithUsage();
    if (!invocation->rewriter)
        writeAll(missingFlagsWarning, STDERR_FILENO);
    const auto timeout = replyTimeout();
    const auto socket = invocation->rewriter ? applicationSocket() : std::nullopt;
    if (!socket)
        invocation->rewriter.reset();
    StdioProxy proxy(
        std::move(invocation->command), std::move(invocation->rewriter),
        [socket = socket.value_or(""), timeout](const AgentWire::PolishRequest& request) {
            return AgentSocketClient::send(AgentWire::Message(request), socket, timeout);
        },
        [socket = socket.value_or("")](const AgentWire::ToolsReport& report, bool mayWait) {
            const AgentWire::Message message(report);
            if (!mayWait)
                return AgentSocketClient::tryPost(message, socket);
            AgentSocketClient::post(message, socket);
            return true;
        });
    finish(proxy.run(STDIN_FILENO, STDOUT_FILENO));
}

// Started before every tool call of the coding tool, so its start is waited for: an event
// that is no send call ends it before anything else is looked up. It ends with _exit, since
// it writes nothing through stdio and nothing else must run.
[[noreturn]] void runHook() {
    // Static rather than on the stack: it lies beside the start's other data and costs no
    // page of its own.
    static char buffer[16384];
    std::string spill;
    auto call = ClaudeCodeHook::sendCall(readStandardInput(buffer, spill));
    if (!call)
        ::_exit(0);
    const auto socket = applicationSocket();
    if (!socket)
        ::_exit(0);
    // From here on it writes, to the socket and to standard output.
    ::signal(SIGPIPE, SIG_IGN);
    auto reply = AgentSocketClient::send(AgentWire::Message(call->request), *socket, replyTimeout());
    if (auto answer = ClaudeCodeHook::output(*call, reply))
        writeAll(*answer + "\n", STDOUT_FILENO);
    ::_exit(0);
}

} // namespace
} // namespace corvelle

int main(int argc, char** argv) {
    using namespace corvelle;
    if (argc < 2)
        exitWithUsage();
    const std::string_view command(argv[1]);
    if (command == "proxy")
        runProxy({argv + 2, argv + argc});
    if (command == "hook")
        runHook();
    exitWithUsage();
}
