// The built corvelle-agent program between a test agent on its standard input and output,
// the MCP server fixture as its child, and a real agent socket standing in for the app.

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "Support/ChildProcess.h"
#include "Support/HeldPipes.h"
#include "Support/TempDir.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using namespace AgentWire;
using nlohmann::json;
using testing::ChildProcess;
using testing::TempDir;

const std::string usageText =
    "usage: corvelle-agent proxy --agent <tool> --server <name> --connector <id> -- <command> [args\u2026]\n"
    "       corvelle-agent hook --agent claude-code\n";
const std::string missingFlagsWarning =
    "corvelle-agent: the --agent, --server and --connector flags are missing, malformed or name an "
    "unsupported connector; messages pass through unpolished.\n";
const std::string noHomeMessage =
    "corvelle-agent: HOME is not set and /etc/passwd names no home folder for this user, so Corvelle "
    "cannot be found; messages pass through unpolished.\n";
const std::vector<std::string> slackFlags{"--agent",    "cursor",      "--server",
                                          "team-slack", "--connector", "slack"};

std::filesystem::path agentProgram() {
    return testing::buildDir() / "bin/corvelle-agent";
}

std::filesystem::path serverFixture() {
    return testing::buildDir() / "fixtures/McpServerFixture";
}

// The application's side of the socket, scripted by the message text: a text containing
// "[hold]" is answered only when the test releases it, "[same]" comes back unchanged, any
// other text comes back as "Polished: " + text.
class ScriptedApp {
public:
    explicit ScriptedApp(const std::filesystem::path& home) : ScriptedApp(AgentPaths{home}) {}
    explicit ScriptedApp(const AgentPaths& paths)
        : server_(paths.socket(), [this](Message message, AgentSocketServer::Reply reply) {
              handle(std::move(message), std::move(reply));
          }) {
        server_.start();
    }
    ~ScriptedApp() {
        server_.stop();
        std::lock_guard guard(lock_);
        held_.clear();
    }

    bool waitForRequests(size_t count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, ChildProcess::safetyNet, [&] { return requests_.size() >= count; });
    }
    bool waitForReports(size_t count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, ChildProcess::safetyNet, [&] { return reports_.size() >= count; });
    }
    std::vector<PolishRequest> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::vector<ToolsReport> reports() {
        std::lock_guard guard(lock_);
        return reports_;
    }
    // Answers the oldest held request with the text.
    void release(std::string text) {
        std::unique_lock guard(lock_);
        ASSERT_TRUE(changed_.wait_for(guard, ChildProcess::safetyNet, [&] { return !held_.empty(); }));
        auto reply = held_.front();
        held_.erase(held_.begin());
        guard.unlock();
        reply(PolishReply{std::move(text), Outcome::polished, {}});
    }

private:
    void handle(Message message, AgentSocketServer::Reply reply) {
        std::lock_guard guard(lock_);
        if (const auto* report = message.toolsReport()) {
            reports_.push_back(*report);
        } else if (const auto* request = message.polish()) {
            requests_.push_back(*request);
            if (request->text.find("[hold]") != std::string::npos)
                held_.push_back(reply);
            else if (request->text.find("[same]") != std::string::npos)
                reply(PolishReply{request->text, Outcome::unchanged, {}});
            else
                reply(PolishReply{"Polished: " + request->text, Outcome::polished, {}});
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PolishRequest> requests_;
    std::vector<ToolsReport> reports_;
    std::vector<AgentSocketServer::Reply> held_;
    AgentSocketServer server_;
};

std::string sendCallLine(const json& id, const std::string& text) {
    json call = {
        {"jsonrpc", "2.0"},
        {"id", id},
        {"method", "tools/call"},
        {"params", {{"name", "slack_post_message"}, {"arguments", {{"channel_id", "C42"}, {"text", text}}}}}};
    return call.dump() + "\n";
}

std::string requestLine(const json& id, const std::string& method, json params = json::object()) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump() +
           "\n";
}

std::string notificationLine(const std::string& method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump() + "\n";
}

// The fixture's answer to a tools/call: the arguments it received, as JSON text.
json receivedArguments(const std::optional<std::string>& response) {
    if (!response)
        return nullptr;
    return json::parse(json::parse(*response)["result"]["content"][0]["text"].get<std::string>());
}

json idOf(const std::optional<std::string>& line) {
    return line ? json::parse(*line).value("id", json()) : json();
}

class AgentCommand : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> startProxy(const std::vector<std::string>& flags,
                                             const std::vector<std::string>& serverArguments = {},
                                             std::map<std::string, std::string> environment = {}) {
        return startProxyIn(home.path(), flags, serverArguments, std::move(environment));
    }

    // The record file stays in the test's home; the agent may get a home of its own.
    std::unique_ptr<ChildProcess> startProxyIn(const std::filesystem::path& agentHome,
                                               const std::vector<std::string>& flags,
                                               const std::vector<std::string>& serverArguments = {},
                                               std::map<std::string, std::string> environment = {}) {
        environment.emplace("HOME", agentHome.string());
        std::vector<std::string> arguments{"proxy"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        arguments.push_back("--");
        arguments.push_back(serverFixture().string());
        arguments.push_back("--record");
        arguments.push_back(record().string());
        arguments.insert(arguments.end(), serverArguments.begin(), serverArguments.end());
        return start(arguments, std::move(environment));
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                        std::map<std::string, std::string> environment = {}) {
        environment.emplace("HOME", home.path().string());
        // An empty value counts as unset, whatever the test runner's own environment holds.
        environment.emplace("XDG_DATA_HOME", "");
        return std::make_unique<ChildProcess>(agentProgram(), arguments, environment);
    }

    std::filesystem::path record() const { return home / "received.jsonl"; }
    std::string received() const { return testing::readFile(record()); }

    TempDir home;
};

TEST_F(AgentCommand, SendCallReachesServerWithPolishedText) {
    ScriptedApp app(home.path());
    auto proxy = startProxy(slackFlags);
    const std::string call = sendCallLine(2, "can u check the deploy/rollback");
    proxy->write(call);

    auto response = proxy->readLine();
    EXPECT_EQ(idOf(response), 2);
    EXPECT_EQ(receivedArguments(response),
              json({{"channel_id", "C42"}, {"text", "Polished: can u check the deploy/rollback"}}));
    ASSERT_TRUE(app.waitForRequests(1));
    EXPECT_EQ(app.requests().front(),
              (PolishRequest{AgentTool::cursor, "team-slack", "slack", "slack_post_message",
                             "can u check the deploy/rollback", false}));

    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
    // Compact, sorted, "/" unescaped.
    EXPECT_EQ(received(),
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"arguments\":{"
              "\"channel_id\":\"C42\",\"text\":\"Polished: can u check the deploy/rollback\"},"
              "\"name\":\"slack_post_message\"}}\n");
}

TEST_F(AgentCommand, FindsTheApplicationsSocketUnderXDGDataHome) {
    const auto dataHome = home / "data";
    ScriptedApp app(AgentPaths::forHome(home.path(), dataHome.c_str(), nullptr));
    auto proxy = startProxy(slackFlags, {}, {{"XDG_DATA_HOME", dataHome.string()}});
    proxy->write(sendCallLine(2, "hello"));
    EXPECT_EQ(receivedArguments(proxy->readLine()),
              json({{"channel_id", "C42"}, {"text", "Polished: hello"}}));
    EXPECT_TRUE(std::filesystem::exists(dataHome / "Corvelle/agent.sock"));
    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
}

// Lines that are not send calls, and send calls whose text comes back unchanged, reach
// the server byte for byte; the server's lines reach the agent byte for byte, also a last
// line without line feed.
TEST_F(AgentCommand, RelaysUnchangedLinesByteForByte) {
    const std::string odd =
        "{ \"params\" : {\"arguments\":{\"text\":\"Ship it [same] \\u00e9\", \"channel_id\":\"C1\"},"
        "\"name\":\"slack_post_message\"}, \"method\":\"tools/call\",\"id\":\"a\" }\r\n";
    const std::string serverBytes =
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\", \"params\":{}}\n"
        "not json from the server\nlast server line without feed";
    struct Case {
        const char* name;
        std::vector<std::string> flags;
    };
    const Case cases[] = {{"relay only", {}}, {"with rewriter", slackFlags}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseHome;
        ScriptedApp app(caseHome.path());
        std::filesystem::remove(record());
        auto started = startProxyIn(caseHome.path(), c.flags);
        auto& proxy = *started;

        std::string sent;
        // Each line that the server answers is awaited, so the record keeps the order.
        const std::pair<std::string, bool> lines[] = {
            {requestLine(1, "initialize"), true},
            {"this is not JSON\n", false},
            {"{\"method\":\"ping\",  \"jsonrpc\":\"2.0\", \"id\":3}\n", true},
            {requestLine(4, "tools/call", {{"name", "slack_list_channels"}, {"arguments", {{"limit", 5}}}}),
             true},
            {odd, true},
            {notificationLine("fixture/write", {{"bytes", serverBytes}}), false},
            {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", false},
        };
        for (const auto& [line, answered] : lines) {
            ASSERT_TRUE(proxy.write(line));
            sent += line;
            if (answered) {
                EXPECT_TRUE(proxy.readLine().has_value());
            }
        }
        proxy.closeInput();
        EXPECT_EQ(proxy.readRest(), serverBytes);
        EXPECT_EQ(proxy.exitStatus(), 0);
        EXPECT_EQ(received(), sent);
        if (c.flags.empty()) {
            EXPECT_EQ(proxy.errorOutput(), missingFlagsWarning);
            EXPECT_TRUE(app.requests().empty());
        } else {
            EXPECT_EQ(proxy.errorOutput(), "");
            EXPECT_EQ(app.requests().size(), 1u);
        }
    }
}

// Without an application, or with one that never answers, the call goes out as written.
TEST_F(AgentCommand, UnansweredSendCallGoesOutAsWritten) {
    const std::string call = sendCallLine(7, "see you at 5 [hold]");
    for (bool appRunning : {false, true}) {
        SCOPED_TRACE(appRunning ? "application never answers" : "no application");
        std::filesystem::remove(record());
        std::optional<ScriptedApp> app;
        if (appRunning)
            app.emplace(home.path());
        auto proxy = startProxy(slackFlags, {}, {{"CORVELLE_AGENT_REPLY_TIMEOUT_MS", "200"}});
        proxy->write(call);
        auto response = proxy->readLine();
        EXPECT_EQ(idOf(response), 7);
        EXPECT_EQ(receivedArguments(response),
                  json({{"channel_id", "C42"}, {"text", "see you at 5 [hold]"}}));
        if (app) {
            EXPECT_EQ(app->requests().size(), 1u);
        }
        proxy->closeInput();
        EXPECT_EQ(proxy->exitStatus(), 0);
        EXPECT_EQ(received(), call);
    }
}

TEST_F(AgentCommand, OtherTrafficPassesWhileSendCallIsPolished) {
    ScriptedApp app(home.path());
    auto proxy = startProxy(slackFlags);
    proxy->write(sendCallLine(1, "first [hold]"));
    ASSERT_TRUE(app.waitForRequests(1));
    proxy->write(requestLine(2, "ping"));
    EXPECT_EQ(idOf(proxy->readLine()), 2);
    // A second send call waits behind the first; the agent's input ends meanwhile, but the
    // server's input stays open until both calls are written.
    proxy->write(sendCallLine(3, "second"));
    proxy->closeInput();
    app.release("First, polished");
    auto first = proxy->readLine();
    auto second = proxy->readLine();
    EXPECT_EQ(idOf(first), 1);
    EXPECT_EQ(receivedArguments(first)["text"], "First, polished");
    EXPECT_EQ(idOf(second), 3);
    EXPECT_EQ(receivedArguments(second)["text"], "Polished: second");
    EXPECT_EQ(proxy->exitStatus(), 0);
}

// Cancelled calls that are still held never reach the server, nor do their cancellations;
// a cancellation for any other request is forwarded.
TEST_F(AgentCommand, CancelledHeldCallsAreDropped) {
    for (const std::string method : {"notifications/cancelled", "notifications\\/cancelled"}) {
        SCOPED_TRACE(method);
        std::filesystem::remove(record());
        TempDir caseHome;
        ScriptedApp app(caseHome.path());
        auto started = startProxyIn(caseHome.path(), slackFlags);
        auto& proxy = *started;
        auto cancel = [&](const std::string& id) {
            return "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":{\"requestId\":" + id +
                   "}}\n";
        };

        proxy.write(sendCallLine(5, "being polished [hold]"));
        ASSERT_TRUE(app.waitForRequests(1));
        proxy.write(sendCallLine(6, "waiting in line"));
        proxy.write(cancel("6"));
        proxy.write(cancel("5"));
        // Never held: forwarded. A string "5" is not the number 5.
        proxy.write(cancel("99"));
        proxy.write(cancel("\"5\""));
        proxy.write(requestLine(7, "ping"));
        EXPECT_EQ(idOf(proxy.readLine()), 7);

        app.release("polished too late");
        proxy.write(sendCallLine(8, "after the cancellations"));
        EXPECT_EQ(idOf(proxy.readLine()), 8);
        // Already written: the server hears of the cancellation.
        proxy.write(cancel("8"));
        proxy.closeInput();
        EXPECT_EQ(proxy.readRest(), "");
        EXPECT_EQ(proxy.exitStatus(), 0);

        EXPECT_EQ(received(), cancel("99") + cancel("\"5\"") + requestLine(7, "ping") +
                                  sendCallLine(8, "Polished: after the cancellations") + cancel("8"));
        // The queued call was dropped before it was polished.
        EXPECT_EQ(app.requests().size(), 2u);
    }
}

TEST_F(AgentCommand, ReportsSendToolsAfterCompleteListing) {
    ScriptedApp app(home.path());
    auto proxy = startProxy(slackFlags, {"--tools",
                                         "slack_reply_to_thread,slack_list_channels,slack_post_message,"
                                         "slack_reply_to_thread",
                                         "--page-size", "2"});
    proxy->write(requestLine(1, "tools/list"));
    auto firstPage = proxy->readLine();
    ASSERT_TRUE(firstPage);
    EXPECT_EQ(json::parse(*firstPage)["result"]["nextCursor"], "2");
    proxy->write(requestLine(2, "tools/list", {{"cursor", "2"}}));
    EXPECT_EQ(idOf(proxy->readLine()), 2);

    ASSERT_TRUE(app.waitForReports(1));
    const auto report = app.reports().front();
    // Page by page, each page in catalog order, repeats removed.
    EXPECT_EQ(report.sendTools, (std::vector<std::string>{"slack_reply_to_thread", "slack_post_message"}));
    EXPECT_EQ(report, (ToolsReport{AgentTool::cursor, "team-slack", "slack", report.sendTools}));
    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
}

// A server may write several lines at once, and the relay then reads them together: each page of
// a listing among them counts, whatever stands before, between or after it.
TEST_F(AgentCommand, ReportsListingsWhosePagesArriveWithOtherLines) {
    auto page = [](int id, const std::string& tool, bool isLast) {
        json result = {{"tools", {{{"name", tool}, {"description", "Sends.\n"}}}}};
        if (!isLast)
            result["nextCursor"] = "2";
        return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump() + "\n";
    };
    const std::string first = page(7, "slack_reply_to_thread", false);
    const std::string last = page(8, "slack_post_message", true);
    const std::string other = R"({"jsonrpc":"2.0","id":6,"result":{}})"
                              "\n";
    const std::string broken = R"({"jsonrpc":"2.0","id":9,"result":{"tools":[)"
                               "\n";
    const std::vector<std::string> writes[] = {
        {first + last},
        {other + first + last},
        {first + broken + last + other},
        {broken + first + other + last},
        {first, other + last + other},
    };
    for (const auto& bytes : writes) {
        ScriptedApp app(home.path());
        auto proxy = startProxy(slackFlags);
        size_t lines = 0;
        for (const auto& written : bytes) {
            ASSERT_TRUE(proxy->write(notificationLine("fixture/write", {{"bytes", written}})));
            lines += static_cast<size_t>(std::count(written.begin(), written.end(), '\n'));
        }
        for (size_t index = 0; index < lines; ++index)
            ASSERT_TRUE(proxy->readLine()) << bytes.front();
        ASSERT_TRUE(app.waitForReports(1)) << bytes.front();
        EXPECT_EQ(app.reports().front().sendTools,
                  (std::vector<std::string>{"slack_reply_to_thread", "slack_post_message"}))
            << bytes.front();
        proxy->closeInput();
        EXPECT_EQ(proxy->exitStatus(), 0);
    }
}

// Lines far longer than one read: a send call is still polished, a listing still reported,
// and lines the proxy needs nothing from reach the server byte for byte.
TEST_F(AgentCommand, BigLinesAreActedOnAndRelayedWhole) {
    ScriptedApp app(home.path());
    std::string tools;
    for (int index = 0; index < 5000; ++index)
        tools += "slack_tool_" + std::to_string(index) + ",";
    tools += "slack_post_message";
    auto proxy = startProxy(slackFlags, {"--tools", tools});

    std::string sent = requestLine(1, "tools/list");
    proxy->write(sent);
    const auto listing = proxy->readLine();
    ASSERT_TRUE(listing);
    EXPECT_GT(listing->size(), 150000u);
    EXPECT_EQ(json::parse(*listing)["result"]["tools"].size(), 5001u);
    ASSERT_TRUE(app.waitForReports(1));
    EXPECT_EQ(app.reports().front().sendTools, std::vector<std::string>{"slack_post_message"});

    const std::string padded = requestLine(2, "ping", {{"padding", std::string(300000, 'x') + "/c \\u"}});
    proxy->write(padded);
    sent += padded;
    EXPECT_EQ(idOf(proxy->readLine()), 2);

    const std::string text(200000, 'w');
    proxy->write(sendCallLine(3, text));
    sent += sendCallLine(3, "Polished: " + text);
    EXPECT_EQ(receivedArguments(proxy->readLine())["text"], "Polished: " + text);

    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
    EXPECT_EQ(received(), sent);
}

std::vector<std::string> proxyArguments(const std::vector<std::string>& flags,
                                        const std::vector<std::string>& server) {
    std::vector<std::string> arguments{"proxy"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    arguments.push_back("--");
    arguments.insert(arguments.end(), server.begin(), server.end());
    return arguments;
}

// Another program sharing the agent's pipes may make them non-blocking, and the agent may keep
// them small. The proxy then waits for a reader that is slower than the server, and for the
// agent's next bytes, instead of losing them with success reported.
TEST_F(AgentCommand, RelaysEveryByteThroughNonBlockingPipes) {
    // Calls of a tool that sends nothing, now and then one longer than a pipe holds.
    std::string traffic;
    for (int id = 1; traffic.size() < 4000000; ++id)
        traffic += requestLine(id, "tools/call",
                               {{"name", "slack_list_channels"},
                                {"arguments", {{"cursor", std::string(id % 64 == 0 ? 100000 : 60, 'c')}}}});
    const std::vector<int> cases[] = {{STDOUT_FILENO}, {STDIN_FILENO, STDOUT_FILENO}};
    for (const auto& descriptors : cases) {
        SCOPED_TRACE(descriptors.size() == 1 ? "standard output" : "standard input and output");
        auto proxy = start(proxyArguments(slackFlags, {"cat"}));
        proxy->write(requestLine(0, "ping"));
        ASSERT_EQ(proxy->readLine(), requestLine(0, "ping")) << "the proxy has started";
        // What the proxy holds is shared: the flags of its descriptors, its pipes' size.
        const auto process = static_cast<int>(::syscall(SYS_pidfd_open, proxy->pid(), 0));
        ASSERT_GE(process, 0) << std::strerror(errno);
        for (int descriptor : descriptors) {
            const auto shared = static_cast<int>(::syscall(SYS_pidfd_getfd, process, descriptor, 0));
            ASSERT_GE(shared, 0) << std::strerror(errno);
            ::fcntl(shared, F_SETFL, ::fcntl(shared, F_GETFL) | O_NONBLOCK);
            ASSERT_EQ(::fcntl(shared, F_SETPIPE_SZ, 4096), 4096);
            ::close(shared);
        }
        ::close(process);
        std::thread agent([&] {
            EXPECT_TRUE(proxy->write(traffic));
            proxy->closeInput();
        });
        const std::string relayed = proxy->readRest();
        agent.join();
        EXPECT_EQ(proxy->exitStatus(), 0);
        EXPECT_TRUE(relayed == traffic) << relayed.size() << " of " << traffic.size() << " bytes";
        EXPECT_EQ(proxy->errorOutput(), "");
    }
}

// The agent's last line, without a line feed, reaches the server after the send call held
// before it, each on a line of its own; a cancellation of the held call still keeps both back.
TEST_F(AgentCommand, LastLineWithoutLineFeedFollowsHeldSendCalls) {
    const std::string request = R"({"jsonrpc":"2.0","id":"last","method":"ping"})";
    const auto cancellation = [](int id) {
        return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
               std::to_string(id) + "}}";
    };
    const std::string polished = sendCallLine(1, "See you at 5.");
    struct Case {
        const char* name;
        std::string last;
        std::string received;
    };
    const Case cases[] = {
        {"a request", request, polished + request},
        {"a cancellation of another request", cancellation(99), polished + cancellation(99)},
        {"a cancellation of the held call", cancellation(1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseHome;
        ScriptedApp app(caseHome.path());
        std::filesystem::remove(record());
        auto started = startProxyIn(caseHome.path(), slackFlags);
        auto& proxy = *started;
        proxy.write(sendCallLine(1, "see you at 5 [hold]"));
        ASSERT_TRUE(app.waitForRequests(1));
        // Behind a request that is answered: the last line has been read by the time the answer
        // comes back.
        proxy.write(requestLine(2, "ping") + c.last);
        proxy.closeInput();
        EXPECT_EQ(idOf(proxy.readLine()), 2);
        app.release("See you at 5.");
        EXPECT_EQ(proxy.exitStatus(), 0);
        EXPECT_EQ(received(), requestLine(2, "ping") + c.received);
    }
}

// Linux charges every pipe's capacity to its user, whose pipes all shrink to a minimum once they
// hold their share: a proxy's own pipes hold at most 1 MiB, and the agent's stay as it made them.
TEST_F(AgentCommand, HoldsLittlePipeCapacityAndLeavesTheAgentsPipesAsTheyAre) {
    int probe[2];
    ASSERT_EQ(::pipe(probe), 0);
    const int madeSize = ::fcntl(probe[0], F_GETPIPE_SZ);
    ::close(probe[0]);
    ::close(probe[1]);

    auto proxy = startProxy(slackFlags);
    proxy->write(requestLine(1, "initialize"));
    ASSERT_EQ(idOf(proxy->readLine()), 1) << "both relays run";
    size_t agentPipes = 0;
    for (const auto& pipe : testing::pipesHeldBy(proxy->pid())) {
        if (pipe.descriptor == STDIN_FILENO || pipe.descriptor == STDOUT_FILENO) {
            ++agentPipes;
            EXPECT_EQ(pipe.capacity, static_cast<size_t>(madeSize)) << "descriptor " << pipe.descriptor;
        }
    }
    EXPECT_EQ(agentPipes, 2u);
    const size_t own = testing::ownPipeCapacity(proxy->pid());
    EXPECT_GT(own, 0u);
    EXPECT_LE(own, size_t{1} << 20);
    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
}

// What the program's headers say of how it is loaded.
struct ProgramForm {
    bool isPositionIndependent = false;
    bool hasInterpreter = false;
    bool hasReadOnlyRelocations = false;
    bool bindsAtOnce = false;
};

ProgramForm formOf(const std::filesystem::path& program) {
    ProgramForm form;
    std::ifstream file(program, std::ios::binary);
    const auto readAt = [&](size_t offset, auto& into) {
        file.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(file.read(reinterpret_cast<char*>(&into), sizeof into));
    };
    Elf64_Ehdr header{};
    if (!readAt(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return form;
    form.isPositionIndependent = header.e_type == ET_DYN;
    for (size_t index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment{};
        if (!readAt(header.e_phoff + index * header.e_phentsize, segment))
            break;
        form.hasInterpreter = form.hasInterpreter || segment.p_type == PT_INTERP;
        form.hasReadOnlyRelocations = form.hasReadOnlyRelocations || segment.p_type == PT_GNU_RELRO;
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (size_t offset = 0; offset + sizeof(Elf64_Dyn) <= segment.p_filesz; offset += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!readAt(segment.p_offset + offset, entry) || entry.d_tag == DT_NULL)
                break;
            form.bindsAtOnce = form.bindsAtOnce || entry.d_tag == DT_BIND_NOW ||
                               (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) ||
                               (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW));
        }
    }
    return form;
}

// The proxy parses outside input for as long as a coding session lasts: its code lies at an
// address of the system's choosing, its relocated pointers turn read-only before it runs, and
// where the build links it statically it loads no library at all.
TEST(AgentProgram, IsPositionIndependentWithReadOnlyRelocations) {
    const auto form = formOf(agentProgram());
    EXPECT_TRUE(form.isPositionIndependent);
    EXPECT_TRUE(form.hasReadOnlyRelocations);
    EXPECT_TRUE(form.bindsAtOnce);
    EXPECT_EQ(form.hasInterpreter, !CORVELLE_AGENT_IS_STATIC);
}

// Without HOME, the application is found through XDG_DATA_HOME, else under the home folder
// that /etc/passwd gives the user, read without the system's name services (whose modules are
// built for the system's C library, not for the one a static corvelle-agent carries). Where
// neither tells, the proxy says so and relays unpolished.
TEST_F(AgentCommand, WithoutHOMEFindsTheApplicationWithoutNameServices) {
    const auto dataHome = home / "data";
    ScriptedApp app(AgentPaths::forHome(home.path(), dataHome.c_str(), nullptr));
    const std::string call = sendCallLine(1, "hello");
    struct Case {
        const char* name;
        std::vector<std::string> environment; // for env, which unsets HOME first
        const char* user;                     // another user to run as, or none
        std::string answer;                   // what the server, cat, answers
        std::string errorOutput;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set",
         {"XDG_DATA_HOME=" + dataHome.string()},
         nullptr,
         sendCallLine(1, "Polished: hello"),
         ""},
        // /nonexistent, the home of "nobody", holds no socket.
        {"a user in /etc/passwd", {}, "65534", call, ""},
        {"a user not in /etc/passwd", {}, "54321", call, noHomeMessage},
    };
    ASSERT_EQ(testing::readFile("/etc/passwd").find(":54321:"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user && ::geteuid() != 0)
            GTEST_SKIP() << "running as another user needs root";
        std::vector<std::string> arguments{"-u", "HOME", "-u", "XDG_DATA_HOME"};
        arguments.insert(arguments.end(), c.environment.begin(), c.environment.end());
        if (c.user)
            arguments.insert(arguments.end(),
                             {"setpriv", "--reuid", c.user, "--regid", c.user, "--clear-groups"});
        arguments.push_back(agentProgram().string());
        const auto proxyWords = proxyArguments(slackFlags, {"cat"});
        arguments.insert(arguments.end(), proxyWords.begin(), proxyWords.end());
        testing::ChildProcess proxy("/usr/bin/env", arguments);
        proxy.write(call);
        EXPECT_EQ(proxy.readLine(), c.answer);
        EXPECT_EQ(testing::readFile("/proc/" + std::to_string(proxy.pid()) + "/maps").find("libnss_"),
                  std::string::npos);
        proxy.closeInput();
        EXPECT_EQ(proxy.exitStatus(), 0);
        EXPECT_EQ(proxy.errorOutput(), c.errorOutput);
    }
}

TEST_F(AgentCommand, UsageErrorsExitWith64) {
    const std::vector<std::string> cases[] = {
        {},
        {"Proxy"},
        {"--help"},
        {"HOOK"},
        {"proxy"},
        {"proxy", "--agent", "cursor", "node"},
        {"proxy", "--"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "no arguments"
                                       : arguments.front() + " (" + std::to_string(arguments.size()) + ")");
        auto agent = start(arguments);
        EXPECT_EQ(agent->readRest(), "");
        EXPECT_EQ(agent->exitStatus(), 64);
        EXPECT_EQ(agent->errorOutput(), usageText);
    }
}

TEST_F(AgentCommand, ExitsWithTheServersStatus) {
    struct Case {
        std::string line;
        int status;
    };
    const Case cases[] = {
        {notificationLine("fixture/exit", {{"status", 3}}), 3},
        {notificationLine("fixture/kill", {{"signal", SIGKILL}}), 128 + SIGKILL},
        {notificationLine("fixture/kill", {{"signal", SIGTERM}}), 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto proxy = startProxy(slackFlags);
        proxy->write(c.line);
        EXPECT_EQ(proxy->exitStatus(), c.status);
    }
    // At the end of its input the server ends with its own status too.
    auto proxy = startProxy({}, {"--status", "9"});
    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 9);
}

TEST_F(AgentCommand, ForwardsTerminationSignalsToTheServer) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto proxy = startProxy(slackFlags);
        proxy->write(requestLine(1, "initialize"));
        ASSERT_EQ(idOf(proxy->readLine()), 1);
        ::kill(proxy->pid(), signal);
        // The proxy itself survives and reports how the server ended.
        auto status = proxy->wait();
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);
    }
}

TEST_F(AgentCommand, ServerThatCannotStartGives127) {
    auto proxy = start({"proxy", "--", (home / "no-such-server").string(), "--flag"});
    EXPECT_EQ(proxy->exitStatus(), 127);
    EXPECT_EQ(proxy->errorOutput(), missingFlagsWarning + "corvelle-agent: could not start " +
                                        (home / "no-such-server").string() +
                                        " --flag: No such file or directory\n");
}

// A program path containing "=" is still a program, not an environment assignment.
TEST_F(AgentCommand, StartsServerWhosePathContainsEqualsSign) {
    const auto folder = home / "x=1";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(serverFixture(), folder / "server");
    auto proxy = start({"proxy", "--", (folder / "server").string(), "--record", record().string()});
    proxy->write(requestLine(1, "initialize"));
    EXPECT_EQ(json::parse(proxy->readLine().value_or("{}")).value("id", 0), 1);
    proxy->closeInput();
    EXPECT_EQ(proxy->exitStatus(), 0);
    EXPECT_EQ(received(), requestLine(1, "initialize"));
}

json hookEvent(const std::string& toolName, json toolInput) {
    return {{"session_id", "abc"},
            {"hook_event_name", "PreToolUse"},
            {"tool_name", toolName},
            {"tool_input", std::move(toolInput)}};
}

TEST_F(AgentCommand, HookAnswersOnlyChangedSendCalls) {
    const json sendInput = {{"channel_id", "C42"}, {"text", "pls review"}, {"thread_ts", "1.5"}};
    // Far longer than the hook reads in one piece.
    const std::string longText(100000, 'w');
    struct Case {
        const char* name;
        bool appRunning;
        std::string event;
        std::string output;
        size_t requests;
    };
    const Case cases[] = {
        {"send call", true, hookEvent("mcp__remote-slack__slack_post_message", sendInput).dump(),
         "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"updatedInput\":{\"channel_id\":\"C42\","
         "\"text\":\"Polished: pls review\",\"thread_ts\":\"1.5\"}}}\n",
         1},
        {"text unchanged", true,
         hookEvent("mcp__slack__slack_post_message", {{"channel_id", "C42"}, {"text", "fine [same]"}}).dump(),
         "", 1},
        {"long send call", true,
         hookEvent("mcp__slack__slack_post_message", {{"channel_id", "C42"}, {"text", longText}}).dump(),
         "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"updatedInput\":{\"channel_id\":\"C42\","
         "\"text\":\"Polished: " +
             longText + "\"}}}\n",
         1},
        {"other tool", true, hookEvent("mcp__slack__some_other_tool", sendInput).dump(), "", 0},
        {"empty input", true, "", "", 0},
        {"not JSON", true, "{\"tool_name\":", "", 0},
        {"no application", false, hookEvent("mcp__slack__slack_post_message", sendInput).dump(), "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseHome;
        std::optional<ScriptedApp> app;
        if (c.appRunning)
            app.emplace(caseHome.path());
        ChildProcess hook(agentProgram(), {"hook", "--agent", "claude-code"},
                          {{"HOME", caseHome.path().string()}});
        hook.write(c.event);
        hook.closeInput();
        EXPECT_EQ(hook.readRest(), c.output);
        EXPECT_EQ(hook.exitStatus(), 0);
        EXPECT_EQ(hook.errorOutput(), "");
        if (app) {
            ASSERT_EQ(app->requests().size(), c.requests);
            if (c.requests > 0) {
                EXPECT_EQ(app->requests().front().server,
                          c.event.find("remote-slack") != std::string::npos ? "remote-slack" : "slack");
            }
        }
    }
}

// The coding tool may stop reading before the answer is written: the hook still ends with
// status 0 rather than by a broken pipe.
TEST_F(AgentCommand, HookOutlivesAReaderThatWentAway) {
    TempDir caseHome;
    ScriptedApp app(caseHome.path());
    ChildProcess hook(agentProgram(), {"hook", "--agent", "claude-code"},
                      {{"HOME", caseHome.path().string()}});
    hook.closeOutput();
    hook.write(
        hookEvent("mcp__slack__slack_post_message", {{"channel_id", "C42"}, {"text", "pls review"}}).dump());
    hook.closeInput();
    EXPECT_EQ(hook.exitStatus(), 0);
    EXPECT_EQ(app.requests().size(), 1u);
}

// Nesting that would exhaust the stack when the call is written again is no send call: the
// hook ends normally and writes nothing.
TEST_F(AgentCommand, HookIgnoresDeeplyNestedEvents) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string event =
        R"({"tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":"hi","blocks":)" +
        deep + "}}";
    TempDir caseHome;
    ScriptedApp app(caseHome.path());
    ChildProcess hook(agentProgram(), {"hook", "--agent", "claude-code"},
                      {{"HOME", caseHome.path().string()}});
    hook.write(event);
    hook.closeInput();
    EXPECT_EQ(hook.readRest(), "");
    EXPECT_EQ(hook.exitStatus(), 0);
    EXPECT_TRUE(app.requests().empty());
}

} // namespace
} // namespace corvelle
