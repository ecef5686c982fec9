/*
 * Checks how the polish service answers messages from agents: a scripted provider plays the
 * rewrite, and each test compares the reply with the message log, the stored reports or the review
 * queue. A request runs as a coroutine on the test's own thread, so after the provider is fed,
 * deliver() has to run before the result is looked at. Time comes from a manual clock, which lets
 * the 12 and 30 second limits be checked to the millisecond. The last two tests put the service
 * behind a real socket, with the client on a second thread while the test serves the main loop.
 */
#include "CorvelleEngine/Agents/AgentPolishService.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "Support/QtApp.h"
#include "Support/ScriptedRewriteProvider.h"
#include "Support/TempDir.h"

#include <QTimeZone>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using AgentWire::Outcome;
using AgentWire::PolishReply;
using AgentWire::PolishRequest;
using testing::complete;
using testing::deliver;
using testing::partial;

// Wall time at the manual clock's zero. It is fixed and in UTC, so log dates and review deadlines
// can be compared exactly on a machine in any time zone.
const QDateTime wallStart = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// `done` is kept apart from `reply` because an empty reply is a valid end: a tools report finishes
// with nothing to send back, and that must not look like a request still waiting.
struct Handled {
    bool done = false;
    std::optional<PolishReply> reply;
};

// The message and the shared result are taken by value so that the coroutine's frame keeps them
// while it is suspended; start() has long returned by then. The service is held by reference and
// has to outlive the wait.
QCoro::Task<> run(AgentPolishService& service, AgentWire::Message message, std::shared_ptr<Handled> handled) {
    handled->reply = co_await service.handle(std::move(message));
    handled->done = true;
}

// The default agent is the one SetUp turns polishing on for. Passing another tool gives a request
// that the service turns away.
PolishRequest slackRequest(std::string text, AgentTool agent = AgentTool::claudeCode) {
    return PolishRequest{agent, "slack", "slack", "slack_post_message", std::move(text), false};
}

class AgentPolishServiceTest : public ::testing::Test {
protected:
    // Polishing is turned on for Claude Code alone; the "tool not polished" case relies on Cursor
    // staying off.
    void SetUp() override {
        testing::ensureGuiApp();
        settings.setPolishing(AgentTool::claudeCode, true);
    }

    // Begins a request and returns after one round of delivery. `done` is still false afterwards
    // if the request waits for a rewrite or for the user's choice, which lets a test step in at
    // that point.
    std::shared_ptr<Handled> start(AgentWire::Message message) {
        auto handled = std::make_shared<Handled>();
        run(service, std::move(message), handled);
        deliver();
        return handled;
    }
    // Runs a request to its end with the provider's answer given at once.
    PolishReply answer(PolishRequest request, std::vector<RewriteUpdate> updates) {
        // Has to be set before start(), because the provider is called while the request starts.
        provider->answerAtOnce = std::move(updates);
        auto handled = start(std::move(request));
        deliver();
        EXPECT_TRUE(handled->done);
        // An unfinished request yields a reply that no test expects, so the caller's comparison
        // fails with readable values instead of reading an empty optional.
        return handled->reply.value_or(PolishReply{"(none)", Outcome::unchanged, "(no reply)"});
    }

    // Members are destroyed in reverse order, so the clock goes after the review store and the
    // service that are built on it.
    ManualClock clock;
    MemoryUserDefaults defaults;
    AppSettings settings{defaults};
    // Outlive the review store, whose end resumes requests still waiting for a choice.
    AgentMessageLog log{std::nullopt};
    AgentToolsReports reports;
    AgentReviewStore reviews{clock};
    std::shared_ptr<testing::ScriptedRewriteProvider> provider =
        std::make_shared<testing::ScriptedRewriteProvider>();
    // Derives wall time from the manual clock: once a test has advanced it by 29999 ms, this gives
    // 10:00:29.999. Dates and time limits therefore move together.
    std::function<QDateTime()> now = [this] {
        return wallStart.addMSecs(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    };
    // Declared last because it is built from all the members above, and so it is also the first to
    // go.
    AgentPolishService service{settings, reviews, log, reports, provider, clock, AgentWire::rewriteTimeout,
                               now};
};

TEST_F(AgentPolishServiceTest, AToolsReportIsStoredWithoutReplyOrLogRecord) {
    AgentWire::ToolsReport first{AgentTool::cursor, "slack", "slack", {"slack_post_message"}};
    auto handled = start(first);
    ASSERT_TRUE(handled->done);
    EXPECT_EQ(handled->reply, std::nullopt);
    auto second = first;
    second.sendTools = {"slack_post_message", "slack_reply_to_thread"};
    start(second);
    // Both reports name the same agent and server, so the second replaces the first instead of
    // adding an entry. Polishing is off for Cursor here, which shows that reports are stored
    // regardless of that setting.
    EXPECT_EQ(reports.reports().size(), 1u);
    EXPECT_EQ(reports.report(AgentTool::cursor, "slack"), second);
    EXPECT_TRUE(log.records().isEmpty());
    EXPECT_TRUE(provider->calls.empty());
}

// Each case ends at a different check, before the provider is called. Refusals still get a reply
// with the text untouched, and a log record.
TEST_F(AgentPolishServiceTest, RequestsTurnedAwayBeforeAnyRewrite) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> set;
        PolishRequest request;
        PolishReply reply;
        // The name the log shows: "Slack" for the known connector, but the raw ID when the
        // connector is unknown.
        QString connectorName;
    };
    auto formatted = slackRequest("Ship it today please, the team is waiting on it");
    formatted.hasFormattedVersion = true;
    auto unknown = slackRequest("Hello from the agent");
    // This request is sent while the application is paused, and the expected reason is the unknown
    // service. That pins the order of the two checks.
    unknown.connectorID = "pigeon-post";
    // Text with nothing to polish counts as unchanged and carries no reason, unlike the other
    // cases, which are sent as written with one.
    const std::string spaces = "  \n\t \n";
    // The last case is a single word of 8001 characters, so it passes the word limit and is
    // refused for its length alone, though the reason speaks of words.
    const Case cases[] = {
        {"unknown connector, even while paused", [](AppSettings& s) { s.setIsEnabled(false); }, unknown,
         PolishReply::asWritten(unknown.text, "Corvelle doesn't support this messaging service."),
         "pigeon-post"},
        {"paused", [](AppSettings& s) { s.setIsEnabled(false); }, slackRequest("Hello there"),
         PolishReply::asWritten("Hello there", "Corvelle is paused."), "Slack"},
        {"tool not polished", [](AppSettings&) {}, slackRequest("Hello there", AgentTool::cursor),
         PolishReply::asWritten("Hello there", "Corvelle is off for Cursor."), "Slack"},
        {"formatted version", [](AppSettings&) {}, formatted,
         PolishReply::asWritten(
             formatted.text,
             "The message has a formatted version (HTML or Slack blocks), which Corvelle doesn't edit."),
         "Slack"},
        {"white space only", [](AppSettings&) {}, slackRequest(spaces),
         PolishReply{spaces, Outcome::unchanged, {}}, "Slack"},
        {"8001 units", [](AppSettings&) {}, slackRequest(std::string(8001, 'x')),
         PolishReply::asWritten(std::string(8001, 'x'),
                                "The message is longer than Corvelle reviews (1000 words)."),
         "Slack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the pause left by the case before; otherwise the later cases would all be
        // answered with "Corvelle is paused."
        settings.setIsEnabled(true);
        c.set(settings);
        auto handled = start(c.request);
        ASSERT_TRUE(handled->done);
        EXPECT_EQ(handled->reply, c.reply);
        ASSERT_FALSE(log.records().isEmpty());
        // The newest record stands first, so this is the one the current case has just written.
        const auto& record = log.records().first();
        EXPECT_EQ(record.connectorName, c.connectorName);
        EXPECT_EQ(record.toolName, "slack_post_message");
        EXPECT_EQ(record.original, QString::fromStdString(c.request.text));
        EXPECT_EQ(record.sent, QString::fromStdString(c.reply.text));
        EXPECT_EQ(record.outcome, c.reply.outcome);
        EXPECT_EQ(record.reason,
                  c.reply.reason ? std::optional(QString::fromStdString(*c.reply.reason)) : std::nullopt);
        EXPECT_EQ(record.date, wallStart);
    }
    EXPECT_EQ(log.records().size(), 6);
    EXPECT_TRUE(provider->calls.empty());
}

TEST_F(AgentPolishServiceTest, TheLengthLimitsAreInclusive) {
    std::string words;
    // The first word has 8 letters and the other 999 add a space and 7 letters: 8 + 999 × 8 =
    // 8000. Both limits are met exactly, and the message is still polished.
    for (int i = 0; i < 1000; ++i)
        words += i ? " abcdefg" : "abcdefgh"; // 8000 units, 1000 words
    EXPECT_EQ(answer(slackRequest(words), {complete("Shorter.")}).outcome, Outcome::polished);
    std::string more;
    // 1001 one-letter words make only 2001 characters, so the word count alone causes the refusal.
    for (int i = 0; i < 1001; ++i)
        more += i ? " a" : "a";
    EXPECT_EQ(answer(slackRequest(more), {complete("Shorter.")}).reason,
              "The message is longer than Corvelle reviews (1000 words).");
    // The one call belongs to the first message; the refused one never reached the provider.
    EXPECT_EQ(provider->calls.size(), 1u);
}

TEST_F(AgentPolishServiceTest, TheRewriteRequestCarriesTheProtectedTextAndTheConnectorName) {
    // The link becomes ⟦1⟧ and the mention ⟦2⟧ before the text leaves for the provider. The
    // rewrite moves them into new sentences, and the reply has the original spans back in their
    // places.
    const std::string text = "Docs are at https://example.com/guide?id=7 now, ping @dana if stuck";
    const auto reply =
        answer(slackRequest(text), {partial("Docs"), complete("Docs: ⟦1⟧. Ask ⟦2⟧ for help.", "Shorter")});
    ASSERT_EQ(provider->calls.size(), 1u);
    const RewriteRequest& sent = provider->calls[0].request;
    EXPECT_EQ(sent.appName, "Slack");
    EXPECT_EQ(sent.kind, WritingKind::message);
    EXPECT_EQ(sent.source, RewriteSource::agent);
    EXPECT_EQ(sent.placeholders, std::set<PlaceholderKind>{PlaceholderKind::formats});
    EXPECT_FALSE(sent.text.contains("example.com"));
    EXPECT_TRUE(sent.text.contains("⟦1⟧"));
    EXPECT_EQ(
        reply,
        (PolishReply{"Docs: https://example.com/guide?id=7. Ask @dana for help.", Outcome::polished, {}}));

    // With no link or mention in the text, the request names no placeholder kinds.
    answer(slackRequest("Plain words only, nothing to keep apart here"), {complete("Plain words.")});
    EXPECT_TRUE(provider->calls[1].request.placeholders.empty());
}

TEST_F(AgentPolishServiceTest, WhatTheRewriteGivesBack) {
    // The text holds one protected span, the link, so a usable rewrite must contain ⟦1⟧ exactly
    // once. Leaving it out and repeating it are both reported as a loss.
    const std::string text = "Send the report to https://example.com/r before noon, thanks a lot";
    struct Case {
        const char* name;
        std::vector<RewriteUpdate> updates;
        PolishReply reply;
    };
    // The first case shows that the unchanged flag wins over any text sent with it. In "partial
    // updates only" the stream ends without a completed update, and the partial text is not used
    // as a result.
    const Case cases[] = {
        {"unchanged even with a text",
         {RewriteUpdate{"Other", "", true, true, {}}},
         PolishReply{text, Outcome::unchanged, {}}},
        {"empty rewrite", {complete("  \n")}, PolishReply::asWritten(text, "The rewrite came back empty.")},
        {"placeholder dropped",
         {complete("Send the report before noon.")},
         PolishReply::asWritten(text, "The rewrite lost a link, mention or code block.")},
        {"placeholder doubled",
         {complete("Send ⟦1⟧ to ⟦1⟧.")},
         PolishReply::asWritten(text, "The rewrite lost a link, mention or code block.")},
        {"partial updates only",
         {partial("Send"), partial("Send the")},
         PolishReply::asWritten(text, "Unexpected response (the reply ended early).")},
        {"restored",
         {complete("Send the report to ⟦1⟧ by noon.")},
         PolishReply{"Send the report to https://example.com/r by noon.", Outcome::polished, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(slackRequest(text), c.updates), c.reply);
    }
}

TEST_F(AgentPolishServiceTest, AServiceFailureSendsTheOriginalWithItsMessage) {
    auto handled = start(slackRequest("Please review the numbers before the call"));
    // The request is already waiting on this feed, so the error arrives in the middle of a
    // rewrite. at() throws if the provider was never called, which fails the test cleanly.
    provider->calls.at(0).feed.fail(RewriteError::overloaded());
    deliver();
    ASSERT_TRUE(handled->done);
    EXPECT_EQ(handled->reply, PolishReply::asWritten("Please review the numbers before the call",
                                                     "Corvelle is busy. Try again in a moment."));
    EXPECT_EQ(log.records().first().sent, log.records().first().original);
}

TEST_F(AgentPolishServiceTest, ARewriteStillRunningAtTheLimitIsCancelledAndTheOriginalGoesOut) {
    auto handled = start(slackRequest("Please review the numbers before the call"));
    provider->calls.at(0).feed.yield(partial("Please"));
    deliver();
    // One millisecond short of the 12 second limit nothing may have happened; the next one ends
    // the request. No deliver() is needed after advance(), which resumes the waiting request
    // itself.
    clock.advance(11999ms);
    EXPECT_FALSE(handled->done);
    clock.advance(1ms);
    ASSERT_TRUE(handled->done);
    EXPECT_EQ(handled->reply->reason, "The rewrite took longer than 12 seconds.");
    EXPECT_TRUE(*provider->calls[0].cancelled);
    // A late answer changes nothing.
    provider->calls[0].feed.yield(complete("Late."));
    deliver();
    // A second record here would mean the late answer had been handled as well. The check below
    // makes sure that the finished request leaves no timer on the clock.
    EXPECT_EQ(log.records().size(), 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(AgentPolishServiceTest, AskModeWaitsForTheUsersChoiceOrTheDeadline) {
    settings.setAgentReviewMode(AgentReviewMode::ask);
    const std::string text = "Could you maybe possibly send the draft over when you get a chance";
    // The cases share one review store, so each has to leave the queue empty for the next one's
    // size check to hold.
    struct Case {
        const char* name;
        std::optional<AgentReviewChoice> choice; // nothing: let the deadline pass
        PolishReply reply;
    };
    const Case cases[] = {
        {"polished", AgentReviewChoice::polished,
         PolishReply{"Please send the draft.", Outcome::polished, {}}},
        {"original", AgentReviewChoice::original, PolishReply::asWritten(text, "You chose the original.")},
        {"timed out", std::nullopt, PolishReply::asWritten(text, "No choice within 30 seconds.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->answerAtOnce = {{complete("Please send the draft.", "Direct")}};
        auto handled = start(slackRequest(text));
        // The rewrite has already come back at this point; what the request waits for is the
        // choice.
        ASSERT_FALSE(handled->done);
        ASSERT_EQ(reviews.queue().size(), 1);
        const AgentReview review = reviews.queue().first();
        EXPECT_EQ(review.agent, AgentTool::claudeCode);
        EXPECT_EQ(review.connectorName, "Slack");
        EXPECT_EQ(review.original, QString::fromStdString(text));
        EXPECT_EQ(review.polished, "Please send the draft.");
        EXPECT_EQ(review.rationale, "Direct");
        // The clock has not moved since the review was queued, so now() is still the moment from
        // which the 30 seconds count.
        EXPECT_EQ(review.deadline, now().addSecs(30));
        if (c.choice) {
            // Resumes the waiting request at once, so the reply can be checked without another
            // deliver().
            reviews.choose(*c.choice, review.id);
        } else {
            clock.advance(29999ms);
            EXPECT_FALSE(handled->done);
            clock.advance(1ms);
        }
        ASSERT_TRUE(handled->done);
        EXPECT_EQ(handled->reply, c.reply);
        EXPECT_EQ(log.records().first().sent, QString::fromStdString(c.reply.text));
    }
}

TEST_F(AgentPolishServiceTest, TheReviewModeIsReadWhenTheRewriteIsDone) {
    auto handled = start(slackRequest("Could you maybe send the draft over when you can"));
    // Switched after the request began but before its rewrite ends. The review is queued, so the
    // mode in force at the end decides, not the one at the start.
    settings.setAgentReviewMode(AgentReviewMode::ask);
    provider->calls.at(0).feed.yield(complete("Please send the draft."));
    deliver();
    EXPECT_FALSE(handled->done);
    EXPECT_EQ(reviews.queue().size(), 1);
}

TEST_F(AgentPolishServiceTest, SeveralRequestsRunAtOnceAndTheirReviewsQueueInTheOrderTheirRewritesEnd) {
    settings.setAgentReviewMode(AgentReviewMode::ask);
    auto first = start(slackRequest("First message that is long enough to polish"));
    auto second = start(slackRequest("Second message that is long enough to polish"));
    // Calls are numbered in the order the requests began, so index 1 is the second request, whose
    // rewrite is made to finish first.
    provider->calls.at(1).feed.yield(complete("Second."));
    deliver();
    provider->calls.at(0).feed.yield(complete("First."));
    deliver();
    ASSERT_EQ(reviews.queue().size(), 2);
    EXPECT_EQ(reviews.queue()[0].polished, "Second.");
    // Picks the later entry, "First.", by its ID. Only the request behind that review may finish,
    // although another stands ahead of it in the queue.
    reviews.choose(AgentReviewChoice::polished, reviews.queue()[1].id);
    EXPECT_TRUE(first->done);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(first->reply->text, "First.");
}

// The socket's connection threads hand each message to the main thread and get the reply back.
class AgentPolishSocketTest : public AgentPolishServiceTest {
protected:
    // The client blocks until its reply arrives, so it runs on its own thread. The path and the
    // request are copied into the task, which keeps that thread off the fixture's members.
    std::future<std::optional<PolishReply>> send(PolishRequest request) {
        return std::async(std::launch::async, [path = socket, request] {
            return AgentSocketClient::send(request, path, AgentWire::replyTimeout);
        });
    }
    // The reply is produced on the main thread, so simply blocking on the future would leave the
    // client without an answer. Events are processed in slices of at most 10 ms between checks.
    template <class T> T await(std::future<T>& future) {
        // Serves the main loop while the client waits; bounded only to keep a broken build from hanging.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (future.wait_for(0s) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    // Comes before `socket`, whose path is built from it.
    testing::TempDir home;
    std::filesystem::path socket = home / "agent.sock";
};

TEST_F(AgentPolishSocketTest, ARequestIsAnsweredFromTheMainThreadThroughTheSocket) {
    AgentSocketServer server(socket, service.socketHandler());
    server.start();
    provider->answerAtOnce = {{complete("Please send it.")}};
    auto reply = send(slackRequest("Could you please send it over"));
    EXPECT_EQ(await(reply), (PolishReply{"Please send it.", Outcome::polished, {}}));
    EXPECT_EQ(log.records().size(), 1);

    AgentWire::ToolsReport report{AgentTool::claudeCode, "slack", "slack", {}};
    // Can be posted from the main thread because a report gets no reply. For the same reason there
    // is no future to wait on, and the loop below polls the store instead.
    AgentSocketClient::post(report, socket);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (reports.reports().empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(reports.reports().size(), 1u);
}

TEST_F(AgentPolishSocketTest, WithTheServiceGoneTheOriginalStillGoesBack) {
    auto gone = std::make_unique<AgentPolishService>(settings, reviews, log, reports, provider, clock,
                                                     AgentWire::rewriteTimeout, now);
    // The handler is taken while the service exists and then outlives it. The service is destroyed
    // before the server starts, so no message can reach it alive, and the handler has to answer by
    // itself with the original text.
    AgentSocketServer server(socket, gone->socketHandler());
    gone.reset();
    server.start();
    auto reply = send(slackRequest("Could you please send it over"));
    EXPECT_EQ(await(reply), PolishReply::asWritten("Could you please send it over", "Corvelle is quitting."));
}

} // namespace
} // namespace corvelle
