/*
 * Runs the real rewrite client against a fake HTTP service and checks both what is sent and what
 * the caller receives. A test sets the event stream or scripts an answer, starts a rewrite, and
 * compares the recorded updates and failure. Events become cumulative updates, secrets are swapped
 * for numbered placeholders on the way out and put back on the way in, and errors become texts for
 * the user. Timeouts depend on a scripted clock, while the network traffic is real and needs the
 * event loop, so those tests wait for a condition before moving time or counting requests.
 */
#include "ServiceHarness.h"

#include <QTcpServer>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using testing::FakeRewriteService;
using testing::finish;
using testing::StreamRecorder;
using testing::waitUntil;

QByteArray update(const char* revised, const char* rationale = "") {
    return QByteArray::fromStdString(
        nlohmann::json{{"type", "update"}, {"revised", revised}, {"rationale", rationale}}.dump());
}
QByteArray done(const char* revised, const char* rationale = "", const char* result = "rewrite") {
    return QByteArray::fromStdString(
        nlohmann::json{{"type", "done"}, {"result", result}, {"revised", revised}, {"rationale", rationale}}
            .dump());
}
// Each pair is a start and a length, not a start and an end.
QByteArray tells(std::initializer_list<std::pair<int, int>> ranges) {
    nlohmann::json list = nlohmann::json::array();
    for (auto [start, length] : ranges)
        list.push_back({{"start", start}, {"length", length}});
    return QByteArray::fromStdString(nlohmann::json{{"type", "tells"}, {"tells", list}}.dump());
}
QByteArray errorEvent(const char* code, const char* message) {
    return QByteArray::fromStdString(
        nlohmann::json{{"type", "error"}, {"code", code}, {"message", message}}.dump());
}

class RewriteClientTest : public testing::ServiceHarness {
protected:
    void SetUp() override { signIn(); }

    StreamRecorder rewrite(QString text = QStringLiteral("Hey, can u send it tmrw?"),
                           std::set<PlaceholderKind> placeholders = {}) {
        return StreamRecorder(client->rewrites()->rewrite(RewriteRequest{
            std::move(text), "Mail", WritingKind::message, std::move(placeholders), RewriteSource::typing}));
    }
    StreamRecorder rewriteToEnd(QString text = QStringLiteral("Hey, can u send it tmrw?")) {
        StreamRecorder recorder = rewrite(std::move(text));
        EXPECT_TRUE(recorder.waitForEnd());
        return recorder;
    }
    // Searches from the newest request backwards, because requests to other paths may have been
    // recorded after the rewrite. Gives a null JSON value if there was none.
    nlohmann::json lastRewriteBody() const {
        for (auto it = service.requests().rbegin(); it != service.requests().rend(); ++it)
            if (it->path == "/v1/rewrite")
                return nlohmann::json::parse(it->body.toStdString());
        return {};
    }
};

// Six events that lead to five updates, because the progress event produces none.
const QList<QByteArray> typicalStream = {
    tells({{5, 3}}),
    update("Hi,"),
    R"({"type":"progress","percent":50})",
    update("Hi, could you", "Warmer"),
    update("Hi, could you send it tomorrow?", "Warmer and clear"),
    done("Hi, could you send it tomorrow?", "Warmer and clear"),
};

TEST_F(RewriteClientTest, OneChunkOrByteByByteGiveTheSameUpdates) {
    service.rewriteStream = FakeRewriteService::eventStream(typicalStream);
    const StreamRecorder whole = rewriteToEnd();
    EXPECT_EQ(whole.failure, std::nullopt);
    // Each update is a full state, not a difference: the tells from the first event are repeated
    // in the later ones, and a new text replaces the one before it. The tells event alone already
    // yields an update with empty text. The completing event repeats the last text and differs
    // only in its completion flag.
    const std::vector<RewriteUpdate> expected = {
        {"", "", false, false, {{5, 3}}},
        {"Hi,", "", false, false, {{5, 3}}},
        {"Hi, could you", "Warmer", false, false, {{5, 3}}},
        {"Hi, could you send it tomorrow?", "Warmer and clear", false, false, {{5, 3}}},
        {"Hi, could you send it tomorrow?", "Warmer and clear", false, true, {{5, 3}}},
    };
    EXPECT_EQ(whole.updates, expected);

    // Delivery in single bytes splits lines and JSON at every point, so the parser has to buffer
    // until an event is whole and still give the same updates.
    service.rewriteDelivery = FakeRewriteService::Delivery::byteByByte;
    const StreamRecorder bytes = rewriteToEnd();
    EXPECT_EQ(bytes.failure, std::nullopt);
    EXPECT_EQ(bytes.updates, expected);

    const auto request = service.requests().last();
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("x-corvelle-version"), "4.5.6");
    EXPECT_EQ(lastRewriteBody(),
              nlohmann::json::parse(R"({"appName":"Mail","kind":"message","placeholders":[],
        "source":"typing","text":"Hey, can u send it tmrw?"})"));
}

TEST_F(RewriteClientTest, SecretsNeverLeaveAndComeBackInTheRewrite) {
    const QString text = QStringLiteral("the key is sk-live-4f9a8b7c6d5e4f3a2b1c please rotate");
    // The bracket characters are written as UTF-8 escapes, and each literal is broken before the
    // digit because a hex escape would otherwise take in the 1 as another hex digit. The tells are
    // offsets into the sent text, where the 28-unit secret has become a 3-unit placeholder.
    service.rewriteStream = FakeRewriteService::eventStream({
        tells({{11, 3}, {15, 6}}),
        update("The key is \xE2\x9F\xA6"
               "1\xE2\x9F\xA7, please rot"),
        update("The key is \xE2\x9F\xA6"
               "1\xE2\x9F\xA7. Please \xE2\x9F\xA6"
               "1"),
        done("The key is \xE2\x9F\xA6"
             "1\xE2\x9F\xA7. Please rotate it."),
    });
    const StreamRecorder recorder = rewriteToEnd(text);
    ASSERT_EQ(recorder.failure, std::nullopt);
    const auto body = lastRewriteBody();
    EXPECT_EQ(body["text"], "the key is \xE2\x9F\xA6"
                            "1\xE2\x9F\xA7 please rotate");
    EXPECT_EQ(body["placeholders"], nlohmann::json::array({"secrets"}));
    ASSERT_EQ(recorder.updates.size(), 4u);
    // The tell on the placeholder covers the whole secret; the one after it moves along.
    const QList<TextRange> mapped = {{11, 28}, {40, 6}};
    EXPECT_EQ(recorder.updates[0].tells, mapped);
    EXPECT_EQ(recorder.updates[1].revised, "The key is sk-live-4f9a8b7c6d5e4f3a2b1c, please rot");
    EXPECT_EQ(recorder.updates[2].revised, "The key is sk-live-4f9a8b7c6d5e4f3a2b1c. Please ")
        << "an unfinished placeholder at the end is held back";
    EXPECT_EQ(recorder.updates[3].revised, "The key is sk-live-4f9a8b7c6d5e4f3a2b1c. Please rotate it.");
    EXPECT_TRUE(recorder.updates[3].isComplete);
    EXPECT_EQ(recorder.updates[3].tells, mapped);
}

TEST_F(RewriteClientTest, ARewriteThatLosesOrInventsASecretFails) {
    const QString text = QStringLiteral("token sk-live-4f9a8b7c6d5e4f3a2b1c here");
    // The three replies leave the placeholder out, use it twice, and add a number that was never
    // sent. Each sent placeholder has to come back exactly once.
    for (const char* final : {"Token here.",
                              "Token \xE2\x9F\xA6"
                              "1\xE2\x9F\xA7 \xE2\x9F\xA6"
                              "1\xE2\x9F\xA7.",
                              "Token \xE2\x9F\xA6"
                              "1\xE2\x9F\xA7 \xE2\x9F\xA6"
                              "2\xE2\x9F\xA7."}) {
        SCOPED_TRACE(final);
        service.rewriteStream = FakeRewriteService::eventStream({done(final)});
        const StreamRecorder recorder = rewriteToEnd(text);
        EXPECT_EQ(recorder.failure, RewriteError::lostSecret());
        // The check runs before delivery, so the caller never sees the faulty final text.
        EXPECT_TRUE(recorder.updates.empty());
    }
    SCOPED_TRACE("without secrets, placeholder-like text is the caller's own");
    // The sent text held no secret, so there is nothing to restore and the bracketed number passes
    // through unchanged.
    service.rewriteStream = FakeRewriteService::eventStream({done("Use \xE2\x9F\xA6"
                                                                  "2\xE2\x9F\xA7 now.")});
    const StreamRecorder plain = rewriteToEnd("Use it now.");
    EXPECT_EQ(plain.failure, std::nullopt);
    EXPECT_EQ(plain.updates.back().revised, QString::fromUtf8("Use \xE2\x9F\xA6"
                                                              "2\xE2\x9F\xA7 now."));
}

TEST_F(RewriteClientTest, StreamOutcomes) {
    // The default text is 24 units long, which sets the edge for the tells: start 23 with length 1
    // ends exactly at 24 and is accepted, while start 24 is outside and ends the stream before any
    // update. A second tells event also clears the revised text gathered so far. Updates delivered
    // before a failure stay with the caller, and only a completing event counts as success, so a
    // body that simply ends is an error.
    const struct {
        const char* name;
        QList<QByteArray> events;
        std::vector<RewriteUpdate> updates;
        std::optional<RewriteError> failure;
    } cases[] = {
        {"already clear after tells",
         {tells({{0, 3}}), done("", "", "alreadyClear")},
         {{"", "", false, false, {{0, 3}}}, {"", "", true, true, {{0, 3}}}},
         std::nullopt},
        {"a second tells event replaces the first",
         {tells({{0, 3}}), update("A"), tells({{4, 4}}), done("AB")},
         {{"", "", false, false, {{0, 3}}},
          {"A", "", false, false, {{0, 3}}},
          {"", "", false, false, {{4, 4}}},
          {"AB", "", false, true, {{4, 4}}}},
         std::nullopt},
        {"nothing after the completing event is read",
         {done("Done."), errorEvent("internal", "late")},
         {{"Done.", "", false, true, {}}},
         std::nullopt},
        {"an error event ends it at once",
         {update("Hi"), errorEvent("unauthorized", "Gone."), done("Hi.")},
         {{"Hi", "", false, false, {}}},
         RewriteError::signedOut()},
        {"the body ends without a completing event",
         {update("Hi"), update("Hi there")},
         {{"Hi", "", false, false, {}}, {"Hi there", "", false, false, {}}},
         RewriteError::badResponse("the reply ended early")},
        {"garbage",
         {update("Hi"), "<<not json>>"},
         {{"Hi", "", false, false, {}}},
         RewriteError::badResponse("a stream event that is not JSON")},
        {"a tell outside the sent text",
         {tells({{24, 1}})},
         {},
         RewriteError::badResponse("a tell outside the text")},
        {"a tell ending at the text's end",
         {tells({{23, 1}}), done("x")},
         {{"", "", false, false, {{23, 1}}}, {"x", "", false, true, {{23, 1}}}},
         std::nullopt},
        {"an empty rewrite", {done("")}, {}, RewriteError::badResponse("an empty rewrite")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.rewriteStream = FakeRewriteService::eventStream(c.events);
        const StreamRecorder recorder = rewriteToEnd();
        EXPECT_EQ(recorder.updates, c.updates);
        EXPECT_EQ(recorder.failure, c.failure);
    }
    SCOPED_TRACE("a final event without its blank line still completes");
    // Here the end of the body, not a blank line, closes the last event, so the parser has to
    // process what it still holds before judging the stream incomplete.
    service.rewriteStream = "data: " + update("Hi") + "\n\ndata: " + done("Hi.");
    const StreamRecorder unterminated = rewriteToEnd();
    EXPECT_EQ(unterminated.failure, std::nullopt);
    EXPECT_TRUE(unterminated.updates.back().isComplete);
}

TEST_F(RewriteClientTest, EveryServiceErrorReachesTheUserAsItsRewriteText) {
    const QString tooLong = QStringLiteral("This text is longer than Corvelle reviews (1000 words).");
    const QString busy = QStringLiteral("Corvelle is busy. Try again in a moment.");
    const QString rateLimited = QStringLiteral("Too many requests right now. Try again in a minute.");
    // The service's own wording is shown only for codes that map to an unexpected response. The
    // others have fixed texts, so "Their words." must not appear in them.
    const struct {
        const char* code;
        QString shown;
    } codes[] = {
        {"invalidRequest", "Unexpected response (Their words.)."},
        {"tooLong", tooLong},
        {"rateLimited", rateLimited},
        {"busy", busy},
        {"refused", QString::fromUtf8("This text can’t be edited.")},
        {"badResponse", "Unexpected response (Their words.)."},
        {"upgradeRequired",
         "This version of Corvelle is no longer supported. Update the app to keep getting suggestions."},
        {"notFound", "Unexpected response (Their words.)."},
        {"internal", "Unexpected response (Their words.)."},
        {"unauthorized", "Sign in to Corvelle to get suggestions."},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        // As the answer to the request (unauthorized also retries after a refresh, and fails again)…
        service.script("/v1/rewrite", 400, FakeRewriteService::errorBody(c.code, "Their words."));
        // The first unauthorized answer is used up by the request and the second by its retry
        // after the refresh. With only one scripted, the retry would get past the error.
        if (QByteArray(c.code) == "unauthorized")
            service.script("/v1/rewrite", 400, FakeRewriteService::errorBody(c.code, "Their words."));
        const StreamRecorder answered = rewriteToEnd();
        ASSERT_TRUE(answered.failure);
        EXPECT_EQ(answered.failure->description(), c.shown);
        // The refusal after a refresh costs the session, so a new sign-in is needed before the
        // streamed half can send its request.
        if (QByteArray(c.code) == "unauthorized")
            signIn();
        // …and as an event inside the stream.
        service.rewriteStream = FakeRewriteService::eventStream({errorEvent(c.code, "Their words.")});
        const StreamRecorder streamed = rewriteToEnd();
        ASSERT_TRUE(streamed.failure);
        EXPECT_EQ(streamed.failure->description(), c.shown);
    }
    // Without a decodable error body the status decides: 429 and 503 have their own texts and
    // others show the number. The last row shows the fallback at work, since its body says busy
    // but is 70,000 bytes long and is cut at 65,536, so the rate-limit text of the 429 wins.
    const struct {
        int status;
        QByteArray body;
        QString shown;
    } statuses[] = {
        {429, "", rateLimited},
        {503, "down", busy},
        {500, "<html>oops</html>", "Unexpected response (HTTP 500)."},
        // Judged on the first 65,536 bytes only: cut there, this error body no longer decodes.
        {400, FakeRewriteService::errorBody("busy", QByteArray(70000, 'x')),
         "Unexpected response (HTTP 400)."},
        {429, FakeRewriteService::errorBody("busy", QByteArray(70000, 'x')), rateLimited},
    };
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.status);
        service.script("/v1/rewrite", s.status, s.body);
        const StreamRecorder answered = rewriteToEnd();
        ASSERT_TRUE(answered.failure);
        EXPECT_EQ(answered.failure->description(), s.shown);
    }
}

TEST_F(RewriteClientTest, AnExpiredAccessTokenIsRefreshedAndTheRequestRetried) {
    service.rewriteStream = FakeRewriteService::eventStream({done("Fine.")});
    service.rejectAccessTokens();
    const StreamRecorder recorder = rewriteToEnd();
    EXPECT_EQ(recorder.failure, std::nullopt);
    // Two rewrite requests and one refresh: the refused one, then the retry with the new token.
    // The caller sees no failure.
    EXPECT_EQ(service.count("/v1/rewrite"), 2);
    EXPECT_EQ(service.count("/v1/session/refresh"), 1);
}

TEST_F(RewriteClientTest, ACutStreamKeepsWhatArrivedAndFailsAsNetwork) {
    const QByteArray body = FakeRewriteService::eventStream(typicalStream);
    // The cut falls four bytes into the revised text of the fifth event. Before it lie the tells,
    // two text updates and the silent progress event, which makes three recorded updates.
    service.script("/v1/rewrite",
                   FakeRewriteService::eventStreamReply(body, FakeRewriteService::Ending::cut,
                                                        body.indexOf("Hi, could you send") + 4));
    const StreamRecorder recorder = rewriteToEnd();
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_EQ(recorder.updates.back().revised, "Hi, could you");
    ASSERT_TRUE(recorder.failure);
    // Qt reports a chunked body cut off sometimes as the host closing and sometimes as a body that
    // simply ended (whose unfinished last event then does not decode); either way the stream fails
    // and nothing partial is taken for complete.
    EXPECT_TRUE(recorder.failure->kind() == RewriteError::Kind::network ||
                recorder.failure->kind() == RewriteError::Kind::badResponse)
        << recorder.failure->detail().toStdString();
}

TEST_F(RewriteClientTest, AStalledStreamTimesOutAndTheConnectionIsClosed) {
    const QByteArray body =
        FakeRewriteService::eventStream({update("Hi"), update("Hi there"), done("Hi there.")});
    // Searching from byte 10 skips the "data" that opens the first event, so the reply stalls
    // right before the second and only "Hi" is delivered.
    service.script("/v1/rewrite", FakeRewriteService::eventStreamReply(
                                      body, FakeRewriteService::Ending::stall, body.indexOf("data", 10)));
    StreamRecorder recorder = rewrite();
    // The first update must have arrived before the clock moves, because the timeout is measured
    // as idle time on the scripted clock. One second short of the limit the stream is still open,
    // and the last second ends it.
    ASSERT_TRUE(waitUntil([&] { return recorder.updates.size() == 1; }));
    platform.clock().advance(APITransport::idleTimeout - std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder.ended);
    platform.clock().advance(std::chrono::seconds(1));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.failure, RewriteError::network("The request timed out."));
    // Reporting the timeout isn't enough: the client also has to close the connection, which the
    // service counts as an abandoned reply.
    ASSERT_TRUE(waitUntil([&] { return service.abandonedReplies() == 1; }));
}

TEST_F(RewriteClientTest, CancellingClosesTheConnectionAndDeliversNothingMore) {
    const QByteArray body = FakeRewriteService::eventStream({update("Hi"), done("Hi.")});
    const auto stall = FakeRewriteService::eventStreamReply(body, FakeRewriteService::Ending::stall,
                                                            body.indexOf("data", 10));
    // Destroying the stream object must have the same effect as cancelling it. Neither is reported
    // as an end or a failure, so the recorder never sees the stream finish.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "cancelled");
        service.script("/v1/rewrite", stall);
        // The service's counter runs on across both passes, so each pass compares with its own
        // starting value.
        const int abandoned = service.abandonedReplies();
        StreamRecorder recorder = rewrite();
        ASSERT_TRUE(waitUntil([&] { return recorder.updates.size() == 1; }));
        if (drop)
            recorder.stream.reset();
        else
            recorder.stream->cancel();
        ASSERT_TRUE(waitUntil([&] { return service.abandonedReplies() == abandoned + 1; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(recorder.ended);
        EXPECT_EQ(recorder.updates.size(), 1u);
    }
}

TEST_F(RewriteClientTest, AnOversizedEventFailsAsABadResponse) {
    service.rewriteStream =
        "data: {\"type\":\"update\",\"revised\":\"" + QByteArray(1100000, 'a') + "\"}\n\n";
    const StreamRecorder recorder = rewriteToEnd();
    EXPECT_EQ(recorder.failure, RewriteError::badResponse("a stream line longer than 1 MiB"));
}

TEST_F(RewriteClientTest, ServiceOutOfReach) {
    // Listening on port 0 lets the system pick a free port. Closing the socket again leaves an
    // address where nothing answers, so the connection is refused at once instead of running into
    // a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    CorvelleAPI offline(
        APIConfiguration{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), std::nullopt},
        CorvelleAPI::sharedSession(), std::make_shared<KeychainSessionTokens>(), &APITransport::liveRequestID,
        [this] { return now; }, nullptr, platform.services().monotonic);
    StreamRecorder recorder(offline.rewrites()->rewrite(
        RewriteRequest{"Hi", "Mail", WritingKind::message, {}, RewriteSource::typing}));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.failure, RewriteError::network("Connection refused"));
}

TEST_F(RewriteClientTest, WithoutASessionNothingIsSent) {
    // The local sign-out finishes before the service has necessarily received it, and the rewrite
    // that follows fails without a request.
    finish(client->account()->signOut());
    const StreamRecorder recorder = rewriteToEnd();
    EXPECT_EQ(recorder.failure, RewriteError::signedOut());
    // Once the sign-out has reached the service, nothing else has.
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/session/sign-out") == 1; }));
    // Gives a request sent by mistake a chance to arrive before the zero counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("/v1/rewrite"), 0);
    EXPECT_EQ(service.count("/v1/session/refresh"), 0);
}

} // namespace
} // namespace corvelle
