/*
 * Drives the account client from sign-in to sign-out against the fake service, a scripted browser
 * and a scripted secret store. Sign-in opens a page whose address carries a challenge; the page
 * redirects to a corvelle address with a code, which is delivered like a second start of the
 * program, and the client trades code and verifier for a session. The session token goes to the
 * secret store, and later calls use the access token, refreshing it when it runs out or is
 * refused. A session that the service ends is announced as an event; one ended by the user is not.
 */
#include "CorvelleEngine/API/PKCE.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "ServiceHarness.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using testing::FakeRewriteService;
using testing::finish;
using testing::waitUntil;
using testing::watch;

class AccountClientTest : public testing::ServiceHarness {
protected:
    AccountClient& account() { return *client->account(); }
    QList<AccountEvent> events;
    // Records from this call on, so tests that sign in first leave that sign-in out. A second call
    // would connect again and record each event twice.
    void recordEvents() {
        QObject::connect(account().events(), &AccountEventStream::received,
                         [this](const AccountEvent& event) { events.append(event); });
    }
};

TEST_F(AccountClientTest, WholeWebSignInWithTheProofKeyCheckedByTheService) {
    const struct {
        SignInMethod method;
        bool created;
        QByteArray page;
        SignInOutcome outcome;
    } cases[] = {
        {SignInMethod::web, false, "/sign-in", SignInOutcome::existingAccount},
        {SignInMethod::apple, true, "/sign-in/apple", SignInOutcome::newAccount},
    };
    browseSignInPages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.constData());
        service.accountCreated = c.created;
        // The log already holds the requests of earlier rows, so this row's page is at this index
        // and the exchange right after it.
        const int before = int(service.requests().size());
        const auto outcome = finish(account().signIn(c.method));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, c.outcome);

        const auto& page = service.requests().at(before);
        EXPECT_EQ(page.path, c.page);
        const QUrlQuery query(QString::fromUtf8(page.query));
        // The challenge is the whole query; the verifier behind it stays with the client until the
        // exchange.
        ASSERT_EQ(query.queryItems().size(), 1);
        const QString challenge = query.queryItemValue("code_challenge");
        // The length of a SHA-256 digest in unpadded base64url: 256 bits at 6 bits per character
        // round up to 43.
        EXPECT_EQ(challenge.size(), 43);

        const auto& exchange = service.requests().at(before + 1);
        EXPECT_EQ(exchange.path, "/v1/session/exchange");
        EXPECT_FALSE(exchange.hasHeader("authorization"));
        EXPECT_FALSE(exchange.hasHeader("x-corvelle-version"));
        const auto body = nlohmann::json::parse(exchange.body.toStdString());
        // Deriving the challenge from the verifier sent now must give the one sent before; this is
        // the check by which the service ties the code to the client that asked for it.
        EXPECT_EQ(PKCE::challenge(QString::fromStdString(body["codeVerifier"])), challenge);
        EXPECT_TRUE(QString::fromStdString(body["code"]).startsWith("code-"));

        EXPECT_TRUE(QCoro::waitFor(account().hasSession()));
        // What was stored has to be one of the secrets the service issued, not just something
        // non-empty.
        EXPECT_TRUE(service.issuedSecrets().contains(storedToken().value_or("")));
    }
}

TEST_F(AccountClientTest, TheServiceRefusesACodeWithAnotherSignInsVerifier) {
    // A callback carrying a code made for another challenge (as an intercepted code would be) is
    // refused by the service: only the verifier of the code's own challenge unlocks it.
    browseSignInPages();
    // The ordinary page handler set up above would answer with a matching code, so it is replaced
    // by one that asks for a foreign code.
    QObject::disconnect(&platform.webAuthentication(), &ScriptedWebAuthentication::pageOpened, &browser,
                        nullptr);
    QObject::connect(&platform.webAuthentication(), &ScriptedWebAuthentication::pageOpened, &browser, [this] {
        QUrl foreign = service.baseURL();
        foreign.setPath("/sign-in");
        // The fresh verifier is not kept, so the code belongs to a challenge the waiting sign-in
        // did not make.
        foreign.setQuery("code_challenge=" + PKCE::challenge(PKCE::makeVerifier()));
        QNetworkRequest request(foreign);
        // The page redirects to a corvelle address that a network request cannot follow, so the
        // Location header is read by hand.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = browser.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            // The callback itself is well formed and is taken; the refusal comes from the service
            // during the exchange.
            platform.singleInstance().deliver(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        });
    });
    const auto outcome = finish(account().signIn(SignInMethod::web));
    EXPECT_EQ(outcome.errorAs<AccountError>(), AccountError::refused("This sign-in could not be verified."));
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
}

TEST_F(AccountClientTest, SignInEndsWithoutAnExchange) {
    const struct {
        const char* name;
        std::function<void(ServiceHarness&)> act;
        AccountError expected;
    } cases[] = {
        {"the user cancels in Corvelle", [](ServiceHarness& h) { h.presenter->cancel(); },
         AccountError::cancelled()},
        {"nobody comes back within the time limit",
         [](ServiceHarness& h) { h.platform.clock().advance(WebAuthenticationPresenter::timeLimit); },
         AccountError::cancelled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No browser handler is connected in this test, so the sign-in stays open until the row's
        // action ends it.
        auto outcome = watch(account().signIn(SignInMethod::web));
        ASSERT_TRUE(presenter->isPresenting());
        c.act(*this);
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->errorAs<AccountError>(), c.expected);
    }
    EXPECT_EQ(service.count("/v1/session/exchange"), 0);
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));

    // A page that cannot be opened is an error of its own, not a cancel, so the user can be told
    // why nothing happened.
    platform.webAuthentication().setOpensPages(false);
    EXPECT_EQ(finish(account().signIn(SignInMethod::web)).errorAs<AccountError>(),
              AccountError::badResponse("the browser could not open the sign-in page"));
}

// The first callback another start hands over ends the waiting sign-in: with the first non-empty
// code whatever else the query carries, or at once, without an exchange, when it has none or
// is another address of the scheme. "%1" stands for the code the service's page gave.
TEST_F(AccountClientTest, TheFirstCallbackEndsTheWaitingSignIn) {
    // Host and path must match exactly: a trailing slash, another path or the host login refuses
    // the code even when it is genuine. Such a callback still ends the sign-in rather than leaving
    // it waiting.
    const struct {
        const char* callback;
        bool signsIn;
    } cases[] = {
        {"corvelle://auth/callback?code=%1", true},
        {"corvelle://auth/callback?state=x&code=%1", true},
        {"corvelle://auth/callback?code=%1&state=x", true},
        {"corvelle://auth/callback?error=access_denied", false},
        {"corvelle://auth/callback?error=access_denied&state=x", false},
        {"corvelle://auth/callback", false},
        {"corvelle://auth/callback?code=", false},
        {"corvelle://auth/callback?code=&code=%1", false},
        {"corvelle://auth/callback/?code=%1", false},
        {"corvelle://auth/other?code=%1", false},
        {"corvelle://login/callback?code=%1", false},
    };
    // Captured by reference: one connection serves the whole table, and each row sets its own
    // address before signing in.
    QString callback;
    QObject::connect(&platform.webAuthentication(), &ScriptedWebAuthentication::pageOpened, &browser,
                     [&](const QUrl& page) {
                         QNetworkRequest request(page);
                         request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                              QNetworkRequest::ManualRedirectPolicy);
                         QNetworkReply* reply = browser.get(request);
                         QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                             reply->deleteLater();
                             const QUrlQuery location(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
                             // Kept percent-encoded, because the code goes straight back into an
                             // address below; decoding it here could change what the client reads.
                             const QString code = location.queryItemValue("code", QUrl::FullyEncoded);
                             // QString::arg returns rows without %1 unchanged, so the fetched code
                             // is dropped there.
                             EXPECT_TRUE(platform.singleInstance().deliver(QUrl(callback.arg(code))))
                                 << "taken while the sign-in waits";
                         });
                     });
    int exchanges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        callback = QString::fromLatin1(c.callback);
        const auto outcome = finish(account().signIn(SignInMethod::web));
        EXPECT_FALSE(presenter->isPresenting());
        if (c.signsIn) {
            EXPECT_EQ(outcome.value, SignInOutcome::existingAccount);
            // The service counts over the whole table, so the running total grows only for rows
            // that sign in, and the others must leave it as it was.
            EXPECT_EQ(service.count("/v1/session/exchange"), ++exchanges);
        } else {
            EXPECT_EQ(outcome.errorAs<AccountError>(),
                      AccountError::badResponse("the sign-in page returned no code"));
            EXPECT_EQ(service.count("/v1/session/exchange"), exchanges);
        }
    }
    EXPECT_FALSE(platform.singleInstance().deliver(QUrl("corvelle://auth/callback?code=late")))
        << "no sign-in waits any more";
}

TEST_F(AccountClientTest, ASecondSignInWhileOneIsOpenIsRefusedAndTheFirstGoesOn) {
    // Left running: no handler answers the page, so this sign-in is still open when the second one
    // starts.
    auto first = watch(account().signIn(SignInMethod::web));
    const auto second = finish(account().signIn(SignInMethod::apple));
    EXPECT_EQ(second.errorAs<AccountError>(), AccountError::signInInProgress());
    EXPECT_EQ(platform.webAuthentication().openedPages().size(), 1);
    // The browser comes back for the first one.
    QNetworkRequest request(platform.webAuthentication().openedPages().at(0));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    platform.singleInstance().deliver(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
    reply->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, SignInOutcome::existingAccount);
}

TEST_F(AccountClientTest, ASessionTheSecretStoreCannotKeepIsNoSignIn) {
    browseSignInPages();
    platform.secrets().failEveryOperation(SecretStore::Status::failure);
    const auto outcome = finish(account().signIn(SignInMethod::web));
    EXPECT_EQ(outcome.errorAs<AccountError>(),
              AccountError::badResponse("the keyring did not save the session"));
    // The store works again from here, so the missing session below is a fact about its contents
    // and not a failed read.
    platform.secrets().failEveryOperation(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
    // Nothing is cached in memory either: the next call has no session to use.
    EXPECT_EQ(finish(account().profile()).errorAs<AccountError>(), AccountError::signedOut());
}

TEST_F(AccountClientTest, TheAccountModelLoadsTheProfileAndSeesTheSessionEnd) {
    signIn();
    AccountModel model;
    model.start(client->account());
    // Seen before the event loop turns, so the profile cannot have arrived yet.
    EXPECT_EQ(model.state(), AccountState::loading());
    ASSERT_TRUE(waitUntil([&] { return model.state().kind() == AccountState::Kind::signedIn; }));
    EXPECT_EQ(model.state().profile()->user.email, "ada@example.com");
    EXPECT_EQ(model.state().profile()->access.team->name, "Field Team");
    const auto me = service.requests().last();
    EXPECT_EQ(me.header("x-corvelle-version"), "4.5.6");
    EXPECT_TRUE(me.header("authorization").startsWith("Bearer access-"));

    // The service ends the session: the refresh is refused, and the model hears it.
    service.rejectAccessTokens();
    service.rejectSessionToken();
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return model.state().kind() == AccountState::Kind::signedOut; }));
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
}

TEST_F(AccountClientTest, AnExpiredAccessTokenIsRefreshedFirst) {
    signIn();
    recordEvents();
    // The limit lies between the rows, about a minute before expiry: with 61 seconds left the
    // token is used as it is, with 59 it is refreshed first.
    const struct {
        qint64 secondsLeft;
        bool refreshes;
    } cases[] = {{61, false}, {59, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        // Sets the time so that exactly secondsLeft remain; the expiry is read anew per row, since
        // a refresh can move it.
        now = service.accessTokenExpiresAt.addSecs(-c.secondsLeft);
        const QString before = *storedToken();
        const int refreshes = service.count("/v1/session/refresh");
        ASSERT_TRUE(finish(account().profile()).value);
        EXPECT_EQ(service.count("/v1/session/refresh") - refreshes, c.refreshes ? 1 : 0);
        EXPECT_EQ(*storedToken() != before, c.refreshes) << "the refreshed session token is stored";
        if (c.refreshes) {
            EXPECT_EQ(service.requests().at(service.requests().size() - 2).path, "/v1/session/refresh");
            const auto refresh = service.requests().at(service.requests().size() - 2);
            // The refresh is authorized with the session token that was stored before it, not with
            // the access token that is running out.
            EXPECT_EQ(refresh.header("authorization"), "Bearer " + before.toUtf8());
            EXPECT_FALSE(refresh.hasHeader("x-corvelle-version"));
        }
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(AccountClientTest, RetryRulesAfterAnUnauthorizedAnswer) {
    signIn();
    recordEvents();
    {
        SCOPED_TRACE("unauthorized once: one refresh, one retry with a new request id");
        service.rejectAccessTokens();
        const int first = int(service.requests().size());
        ASSERT_TRUE(finish(account().profile()).value);
        const auto& log = service.requests();
        ASSERT_EQ(log.size() - first, 3);
        EXPECT_EQ(log[first].path, "/v1/me");
        EXPECT_EQ(log[first + 1].path, "/v1/session/refresh");
        EXPECT_EQ(log[first + 2].path, "/v1/me");
        EXPECT_NE(log[first].header("x-request-id"), log[first + 2].header("x-request-id"));
        // The retry must carry the new access token; the old one would just be refused again.
        EXPECT_NE(log[first].header("authorization"), log[first + 2].header("authorization"));
    }
    {
        SCOPED_TRACE("a bare 401 is a bad response and is not retried");
        // It takes an error body with the code unauthorized to start a refresh; the number 401
        // alone does not.
        service.script("/v1/me", 401, "Unauthorized");
        const int first = int(service.requests().size());
        EXPECT_EQ(finish(account().profile()).errorAs<AccountError>(), AccountError::badResponse("HTTP 401"));
        EXPECT_EQ(service.requests().size() - first, 1);
    }
    EXPECT_TRUE(events.isEmpty());
    {
        SCOPED_TRACE("unauthorized twice: the session ends, no third attempt");
        // Two replies are queued, one for the call and one for its retry. The refresh between them
        // succeeds, which makes three requests, and the second refusal ends the session.
        service.script("/v1/me", 401, FakeRewriteService::errorBody("unauthorized", "No."));
        service.script("/v1/me", 401, FakeRewriteService::errorBody("unauthorized", "No."));
        const int first = int(service.requests().size());
        EXPECT_EQ(finish(account().profile()).errorAs<AccountError>(), AccountError::signedOut());
        EXPECT_EQ(service.count("/v1/me"), 2 + 1 + 2); // earlier calls, then exactly two
        EXPECT_EQ(service.requests().size() - first, 3);
        EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
        ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
        EXPECT_EQ(events[0], AccountEvent::signedOut());
    }
}

TEST_F(AccountClientTest, SignOutForgetsAtOnceAndTellsTheService) {
    recordEvents();
    {
        SCOPED_TRACE("without a session nothing is sent");
        EXPECT_NO_THROW(finish(account().signOut()));
        EXPECT_TRUE(service.requests().isEmpty());
    }
    signIn();
    // Read now because sign-out removes it from the store; the request below is compared with it.
    const QString token = *storedToken();
    finish(account().signOut());
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
    // Sign-out does not wait for the service to hear of it, so the request may still be on its way
    // here.
    ASSERT_TRUE(waitUntil([&] { return service.count("/v1/session/sign-out") == 1; }));
    const auto signOut = service.requests().last();
    EXPECT_EQ(signOut.header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(signOut.hasHeader("x-corvelle-version"));
    EXPECT_FALSE(signOut.hasHeader("content-type"));
    EXPECT_EQ(finish(account().profile()).errorAs<AccountError>(), AccountError::signedOut());
    EXPECT_EQ(service.count("/v1/me"), 0);
    // The refused profile announced the missing session; sign-out itself announced nothing.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QList<AccountEvent>{AccountEvent::signedOut()});

    SCOPED_TRACE("offline, sign-out still succeeds at once");
    // A new session is needed, since the one above is gone; with the service no longer listening,
    // it still has to be forgotten.
    signIn();
    service.stopListening();
    EXPECT_FALSE(finish(account().signOut()).error);
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
}

TEST_F(AccountClientTest, DeletingTheAccount) {
    signIn();
    recordEvents();
    // One scripted refusal: the account and the session both stay. The second deleteAccount below
    // meets the service's ordinary answer and goes through.
    service.script("/v1/me", 409, FakeRewriteService::errorBody("refused", "Leave your team first."));
    EXPECT_EQ(finish(account().deleteAccount()).errorAs<AccountError>(),
              AccountError::refused("Leave your team first."));
    EXPECT_TRUE(QCoro::waitFor(account().hasSession()));
    EXPECT_FALSE(service.accountDeleted());

    const auto deleted = finish(account().deleteAccount());
    EXPECT_FALSE(deleted.error);
    EXPECT_TRUE(service.accountDeleted());
    EXPECT_EQ(service.requests().last().method, "DELETE");
    EXPECT_FALSE(QCoro::waitFor(account().hasSession()));
    // Lets a late announcement arrive before the check; without it the empty list would prove
    // little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(AccountClientTest, EveryFailureReachesTheUserAsItsAccountText) {
    signIn();
    // The message of an error body reaches the user word for word, whatever its code. Without one,
    // 429 and 503 have fixed texts, and 502 is wrapped as an unexpected response. The last row is
    // a 200 whose body lacks required fields: a success status does not make it a valid profile.
    const struct {
        int status;
        QByteArray body;
        QString shown;
    } cases[] = {
        {400, FakeRewriteService::errorBody("invalidRequest", "Bad request, sorry."), "Bad request, sorry."},
        {413, FakeRewriteService::errorBody("tooLong", "Too long."), "Too long."},
        {429, FakeRewriteService::errorBody("rateLimited", "Slow down."), "Slow down."},
        {503, FakeRewriteService::errorBody("busy", "Busy now."), "Busy now."},
        {403, FakeRewriteService::errorBody("refused", "Not for you."), "Not for you."},
        {502, FakeRewriteService::errorBody("badResponse", "Upstream broke."), "Upstream broke."},
        {426, FakeRewriteService::errorBody("upgradeRequired", "Update Corvelle."), "Update Corvelle."},
        {404, FakeRewriteService::errorBody("notFound", "No such account."), "No such account."},
        {500, FakeRewriteService::errorBody("internal", "Our fault."), "Our fault."},
        {429, "", "Too many requests. Try again later."},
        {503, "", "Corvelle is busy. Try again in a moment."},
        {502, "<html>", QString::fromUtf8("Unexpected response from Corvelle (HTTP 502).")},
        {200, R"({"user":{}})",
         QString::fromUtf8("Unexpected response from Corvelle (an answer from /v1/me that does "
                           "not follow the contract).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service.script("/v1/me", c.status, c.body);
        const auto outcome = finish(account().profile());
        ASSERT_TRUE(outcome.errorAs<AccountError>());
        EXPECT_EQ(outcome.errorAs<AccountError>()->description(), c.shown);
    }
    // None of these failures, 403 and 404 included, may cost the user the session.
    EXPECT_TRUE(QCoro::waitFor(account().hasSession()));
}

} // namespace
} // namespace corvelle
