// The built corvelle-agent program between a test agent on its standard input and output,
// the MCP server fixture as its child, and a real agent socket standing in for the app.

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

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
