/*
 * Drives the service client through successful and failing paths while capturing the process's log
 * messages, then searches them for anything confidential. The paths run in sequence on one
 * session: sign-in, token refresh, a good and a broken rewrite, a failing secret store, and a
 * sign-out the service can't receive. The search comes last, so it covers the lines of all these
 * steps.
 */
#include "ServiceHarness.h"

#include <QLoggingCategory>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using testing::FakeRewriteService;
using testing::finish;
using testing::StreamRecorder;

// The storage is static because Qt's message handler is a plain function pointer, so the lambda
// installed below can't capture a list.
QStringList& captured() {
    static QStringList lines;
    return lines;
}

// Every message of the process while it lives, with the service client's debug lines on.
struct CapturedLog {
    CapturedLog() {
        captured().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("corvelle.*=true"));
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { captured().append(message); });
    }
    // Puts back the earlier handler, so later tests log as before and stop filling the list.
    ~CapturedLog() {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules({});
    }
    QtMessageHandler previous;
};

using LoggingTest = testing::ServiceHarness;

TEST_F(LoggingTest, NoTokenCodeOrTextIsEverLogged) {
    CapturedLog log;
    const QString secret = QStringLiteral("sk-live-4f9a8b7c6d5e4f3a2b1c");
    const QString text = QStringLiteral("Confidential draft: the merger closes Friday, key ") + secret;

    signIn();
    ASSERT_TRUE(finish(client->account()->profile()).value);
    // Makes the next profile call refresh its session, which brings newly issued tokens into play.
    service.rejectAccessTokens();
    ASSERT_TRUE(finish(client->account()->profile()).value);

    service.rewriteStream = FakeRewriteService::eventStream(
        {R"({"type":"update","revised":"Confidential draft","rationale":"Clearer"})",
         R"({"type":"done","result":"rewrite","revised":"Confidential draft: the merger closes Friday. Key \u27e61\u27e7","rationale":"Clearer"})"});
    StreamRecorder done(client->rewrites()->rewrite(
        RewriteRequest{text, "Mail", WritingKind::message, {}, RewriteSource::typing}));
    ASSERT_TRUE(done.waitForEnd());
    ASSERT_EQ(done.failure, std::nullopt);
    // A body that isn't JSON but holds draft text exercises the decoding error, where quoting the
    // input in a message would leak it.
    service.rewriteStream = "data: Confidential draft, not JSON\n\n";
    StreamRecorder garbage(client->rewrites()->rewrite(
        RewriteRequest{text, "Mail", WritingKind::message, {}, RewriteSource::typing}));
    ASSERT_TRUE(garbage.waitForEnd());

    // The secret store refuses a refreshed session; the service refuses a refresh.
    service.rejectAccessTokens();
    platform.secrets().failEveryOperation(SecretStore::Status::failure);
    finish(client->account()->profile());
    platform.secrets().failEveryOperation(std::nullopt);
    // The code verifier is made on the client, so it is read back from the recorded exchange
    // request.
    const auto exchange = std::find_if(service.requests().begin(), service.requests().end(),
                                       [](const auto& r) { return r.path == "/v1/session/exchange"; });
    const QString verifier =
        QString::fromStdString(nlohmann::json::parse(exchange->body.toStdString())["codeVerifier"]);

    // With the service gone the sign-out can't be delivered, and waiting for its log line ensures
    // that this later message is captured before the search.
    service.stopListening();
    finish(client->account()->signOut());
    ASSERT_TRUE(
        testing::waitUntil([] { return captured().join('\n').contains("did not take the sign-out"); }));
    APIConfiguration::baseURLFromEnvironment(
        {{"CORVELLE_API_URL", "http://user:" + secret + "@example.com"}});

    // Without this, an empty capture would let the search below pass without checking anything.
    ASSERT_FALSE(captured().isEmpty());
    QStringList forbidden = service.issuedSecrets();
    forbidden << verifier << secret << QStringLiteral("Confidential") << QStringLiteral("merger");
    for (const QString& line : captured())
        for (const QString& word : forbidden)
            EXPECT_FALSE(line.contains(word)) << line.toStdString();
}

} // namespace
} // namespace corvelle
