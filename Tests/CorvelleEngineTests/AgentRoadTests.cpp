// The agent road over real processes: the built corvelle-agent (hook and proxy, the proxy with
// the MCP server fixture as its child) talks to the application's socket, served by the agent
// polish service with the real service client against the fake rewrite service.

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Formats/ProtectedText.h"
#include "CorvelleEngine/Agents/AgentPolishService.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "ServiceHarness.h"
#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

#include <future>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::FakeRewriteService;
using testing::waitUntil;

std::filesystem::path agentProgram() {
    return testing::buildDir() / "bin/corvelle-agent";
}

// Builds the event that completes a rewrite stream. Going through the JSON library escapes the
// revised text, so quotes and line breaks in it cannot damage the event.
QByteArray doneEvent(const std::string& revised, const char* result = "rewrite") {
    return QByteArray::fromStdString(
        json{{"type", "done"}, {"result", result}, {"revised", revised}, {"rationale", "Clearer"}}.dump());
}

// The tool name joins the server and its tool: from "mcp__slack__slack_post_message" the log is
// later expected to show "slack_post_message".
json hookEvent(const std::string& text) {
    return {{"session_id", "s1"},
            {"hook_event_name", "PreToolUse"},
            {"tool_name", "mcp__slack__slack_post_message"},
            {"tool_input", {{"channel_id", "C42"}, {"text", text}}}};
}

// What the hook answers: the text it sends in place of the message, or nothing when the message
// goes as written.
std::optional<std::string> hookText(const std::string& output) {
    if (output.empty())
        return std::nullopt;
    // at() throws when a key is missing, so an answer of the wrong shape fails the test rather
    // than passing for a message sent as written.
    return json::parse(output).at("hookSpecificOutput").at("updatedInput").at("text").get<std::string>();
}

// Joins the application's side, in this process, to agent programs running as children. The hook
// runs as Claude Code and the proxy as Cursor, so SetUp turns polishing on for both.
class AgentRoadTest : public testing::ServiceHarness {
protected:
    void SetUp() override {
        signIn();
        settings.setPolishing(AgentTool::claudeCode, true);
        settings.setPolishing(AgentTool::cursor, true);
        server.start();
    }
    // Runs before the members are destroyed, so the server has stopped by the time the service and
    // the stores behind its handler go away.
    void TearDown() override { server.stop(); }

    // HOME is the folder from which the server's socket path is made, so the child process looks
    // for the socket where this fixture serves it.
    std::map<std::string, std::string> agentEnvironment() const {
        return {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    }

    // Runs the hook with the event on a thread of its own while this thread serves the
    // application's side; gives what the hook wrote.
    std::string runHook(const std::string& text, const std::function<void()>& meanwhile = {}) {
        // Reading the child's output blocks, while its answer depends on events handled by this
        // thread, hence the separate thread.
        auto hook = std::async(std::launch::async, [this, event = hookEvent(text).dump()] {
            ChildProcess process(agentProgram(), {"hook", "--agent", "claude-code"}, agentEnvironment());
            process.write(event);
            // Marks the end of the event for the hook. Its output is then read to the end before
            // the exit status is asked for.
            process.closeInput();
            std::string output = process.readRest();
            // The status is 0 even in the tests where the rewrite fails or times out; there the
            // hook just writes nothing.
            EXPECT_EQ(process.exitStatus(), 0) << process.errorOutput();
            return output;
        });
        // Called while the hook is still waiting, which is when a test can make a choice or move
        // the clock.
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(waitUntil([&] { return hook.wait_for(0s) == std::future_status::ready; }));
        return hook.get();
    }

    // The rewrite the fake service will answer for `message`: `prefix` before the text it
    // receives, so every placeholder comes back once.
    std::string scriptRewrite(const std::string& message, const std::string& prefix) {
        // Applies the two protections in turn, the connector's format first and then secrets on
        // its result, to foretell the text the service should receive. The scripted answer is
        // built on that text, so its placeholders match the ones the application made.
        const auto connector = ConnectorCatalog::connectorWithID("slack");
        const auto formats = ProtectedText::protect(message, connector->format);
        const auto secrets = ProtectedText::protectSecrets(formats.text);
        sentText = secrets.text;
        service.rewriteStream = FakeRewriteService::eventStream({doneEvent(prefix + sentText)});
        return sentText;
    }
    // The text of the last rewrite request the service received.
    std::string lastSentText() const {
        // Goes from the newest request backwards and skips other paths. An empty string means that
        // no rewrite was asked for.
        for (auto it = service.requests().rbegin(); it != service.requests().rend(); ++it)
            if (it->path == "/v1/rewrite")
                return json::parse(it->body.toStdString()).at("text").get<std::string>();
        return {};
    }

    testing::TempDir home;
    MemoryUserDefaults defaults;
    AppSettings settings{defaults};
    AgentMessageLog log{std::nullopt};
    AgentToolsReports reports;
    AgentReviewStore reviews{platform.clock()};
    // Real time, used for dates; the limits run on the platform's clock, which the tests advance
    // by hand.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTimeUtc(); };
    AgentPolishService polish{
        settings, reviews, log, reports, client->rewrites(), platform.clock(), AgentWire::rewriteTimeout,
        wallClock};
    // Comes last because its handler leads into `polish`, and its path needs the temporary folder
    // to exist.
    AgentSocketServer server{AgentPaths{home.path()}.socket(), polish.socketHandler()};
    std::string sentText;
};

TEST_F(AgentRoadTest, TheHookSendsThePolishedTextInAutomaticMode) {
    // Nothing in this text is protected, so the service must receive it word for word, and the
    // polished text is simply "Please " and the message.
    const std::string message = "hey can u maybe look at the deploy when u get a sec";
    scriptRewrite(message, "Please ");
    EXPECT_EQ(hookText(runHook(message)), "Please " + message);
    EXPECT_EQ(lastSentText(), message);
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records()[0].outcome, AgentWire::Outcome::polished);
    EXPECT_EQ(log.records()[0].connectorName, "Slack");
    EXPECT_EQ(log.records()[0].toolName, "slack_post_message");
    EXPECT_EQ(log.records()[0].sent, QString::fromStdString("Please " + message));
}

TEST_F(AgentRoadTest, ProtectedSpansComeBackExactlyThroughTheProxy) {
    // Mixes a code span, a link with a query, a mention and a password, so that both steps of
    // protection have something to replace.
    const std::string message =
        "Run `npm ci --prefer-offline` first, docs at https://example.com/a/b?x=1&y=2 and ping <@U123ABC>; "
        "the staging password: hunter2-Secret!";
    scriptRewrite(message, "FYI: ");
    // Makes sure that placeholders were really sent; only then does the exact match at the end
    // prove that the spans were restored.
    ASSERT_NE(sentText.find("⟦"), std::string::npos);
    // Nothing protected reaches the service.
    for (const char* kept : {"npm ci", "example.com", "U123ABC", "hunter2"})
        EXPECT_EQ(sentText.find(kept), std::string::npos) << kept;

    testing::TempDir records;
    const auto record = records / "received.jsonl";
    auto proxy = std::async(std::launch::async, [&] {
        // Options before "--" are the proxy's own; what follows is the command of the server it
        // starts, with that server's arguments. The server is called "team-slack" here, so the
        // connector is given separately.
        ChildProcess process(agentProgram(),
                             {"proxy", "--agent", "cursor", "--server", "team-slack", "--connector", "slack",
                              "--", (testing::buildDir() / "fixtures/McpServerFixture").string(), "--record",
                              record.string()},
                             agentEnvironment());
        json call = {
            {"jsonrpc", "2.0"},
            {"id", 7},
            {"method", "tools/call"},
            {"params",
             {{"name", "slack_post_message"}, {"arguments", {{"channel_id", "C42"}, {"text", message}}}}}};
        // Messages are separated by line ends, so the newline completes the call. Input stays open
        // until the answer line has been read, and closing it then lets the proxy end.
        process.write(call.dump() + "\n");
        const auto answer = process.readLine();
        process.closeInput();
        EXPECT_EQ(process.exitStatus(), 0) << process.errorOutput();
        return answer.value_or("");
    });
    ASSERT_TRUE(waitUntil([&] { return proxy.wait_for(0s) == std::future_status::ready; }));
    const json answer = json::parse(proxy.get());
    // The text inside the answer is itself JSON: the arguments as the fixture server received
    // them. It shows what came out of the proxy on the far side, not what the proxy claims to have
    // sent.
    const json received = json::parse(answer.at("result").at("content").at(0).at("text").get<std::string>());
    EXPECT_EQ(received.at("text"), "FYI: " + message);
    EXPECT_EQ(lastSentText(), sentText);
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records()[0].agent, AgentTool::cursor);
    EXPECT_EQ(log.records()[0].outcome, AgentWire::Outcome::polished);
}

TEST_F(AgentRoadTest, AskModeWaitsForTheChoiceInTheReviewStore) {
    settings.setAgentReviewMode(AgentReviewMode::ask);
    const std::string message = "could u send over the numbers before the call pls";
    struct Case {
        AgentReviewChoice choice;
        // Empty for the original, because the hook writes nothing when the message goes as it was.
        std::optional<std::string> sent;
        std::optional<QString> reason;
    };
    for (const Case& c : {Case{AgentReviewChoice::polished, "Please " + message, std::nullopt},
                          Case{AgentReviewChoice::original, std::nullopt, "You chose the original."}}) {
        scriptRewrite(message, "Please ");
        const std::string output = runHook(message, [&] {
            // The review appears only after the rewrite has come back through the service. The
            // choice is made here because the hook cannot finish before it.
            ASSERT_TRUE(waitUntil([&] { return !reviews.queue().isEmpty(); }));
            const AgentReview review = reviews.queue().first();
            EXPECT_EQ(review.original, QString::fromStdString(message));
            EXPECT_EQ(review.polished, QString::fromStdString("Please " + message));
            EXPECT_EQ(review.connectorName, "Slack");
            reviews.choose(c.choice, review.id);
        });
        EXPECT_EQ(hookText(output), c.sent);
        EXPECT_EQ(log.records().first().reason, c.reason);
    }
}

TEST_F(AgentRoadTest, TheRewriteLimitAndAFailingServiceSendTheOriginalWithTheReason) {
    const std::string message = "pls check the rollout numbers and tell me if they look ok";
    // A rewrite that never completes: at 12 s the original goes out, and the request is dropped.
    service.script("/v1/rewrite",
                   FakeRewriteService::eventStreamReply({}, FakeRewriteService::Ending::stall, 0));
    // Taken before the hook starts, so that the wait below ends on this run's own request.
    const int before = service.count("/v1/rewrite");
    EXPECT_EQ(hookText(runHook(message,
                               [&] {
                                   // The clock may move only once the rewrite is under way;
                                   // advanced earlier, the time could pass before the limit had
                                   // begun to count.
                                   ASSERT_TRUE(
                                       waitUntil([&] { return service.count("/v1/rewrite") > before; }));
                                   platform.clock().advance(11999ms);
                                   // Lets anything already due be handled, so that an empty log
                                   // means the limit has not been reached and not just that its
                                   // result is still waiting.
                                   QCoreApplication::processEvents();
                                   EXPECT_TRUE(log.records().isEmpty());
                                   platform.clock().advance(1ms);
                               })),
              std::nullopt);
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records()[0].outcome, AgentWire::Outcome::sentAsWritten);
    EXPECT_EQ(log.records()[0].reason, "The rewrite took longer than 12 seconds.");
    // The service notices the dropped connection some time after the hook has its answer, so this
    // has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return service.abandonedReplies() == 1; }));

    // The service answers with an error event.
    service.rewriteStream =
        FakeRewriteService::eventStream({R"({"type":"error","code":"busy","message":"Try later."})"});
    EXPECT_EQ(hookText(runHook(message)), std::nullopt);
    // The code "busy" selects the application's own wording; the "Try later." in the event does
    // not show up.
    EXPECT_EQ(log.records()[0].reason, "Corvelle is busy. Try again in a moment.");

    // The service is gone.
    service.stopListening();
    EXPECT_EQ(hookText(runHook(message)), std::nullopt);
    // Compares just the start, which leaves the detail in the brackets free to differ; the whole
    // reason is printed if the check fails.
    EXPECT_TRUE(log.records()[0].reason->startsWith("Can’t reach Corvelle ("))
        << log.records()[0].reason->toStdString();
    // One record for each of the three runs: the limit, the error event and the unreachable
    // service.
    EXPECT_EQ(log.records().size(), 3);
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.sent, record.original);
        EXPECT_EQ(record.outcome, AgentWire::Outcome::sentAsWritten);
    }
}

} // namespace
} // namespace corvelle
