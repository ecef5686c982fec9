/*
 * Sends requests through the transport to a scripted fake service and judges both ends: the
 * headers, path and body the service recorded, and the value or failure the caller got back.
 * makeRequest fixes the headers, then data sends the request for a whole answer or bytes for a
 * streamed one. Replies are scripted per path before the request goes out, and each script call
 * supplies one reply. Request ids come from a counter and time from a manual clock, so the tests
 * control both.
 */
#include "CorvelleEngine/API/APITransport.h"
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::FakeRewriteService;
using testing::finish;

class APITransportTest : public ::testing::Test {
protected:
    // Transports made here share the fixture's id counter and clock, and the id generator holds a
    // pointer to the fixture, so none may outlive it. Passing no version makes a client that
    // announces none.
    APITransport transport(const QString& base, std::optional<QString> version = "9.9") {
        return APITransport(
            APIConfiguration{QUrl(base), std::move(version)}, CorvelleAPI::sharedSession(),
            [this] { return QStringLiteral("ID-%1").arg(++ids); }, clock);
    }

    // Must stay the first member: members are built in this order and destroyed in reverse, so it
    // is there for the whole life of the service and the clock.
    testing::GuiAppFirst app;
    FakeRewriteService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    int ids = 0;
};

TEST_F(APITransportTest, PathsJoinTheBaseAddress) {
    // One slash separates base and path whether or not the base ends in one, and a path in the
    // base is kept in front.
    const struct {
        const char* base;
        const char* joined;
    } cases[] = {
        {"https://a.test", "https://a.test/v1/me"},
        {"https://a.test/", "https://a.test/v1/me"},
        {"https://a.test/api", "https://a.test/api/v1/me"},
        {"https://a.test/api/", "https://a.test/api/v1/me"},
        {"http://127.0.0.1:9/x/y", "http://127.0.0.1:9/x/y/v1/me"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(APITransport::url(QUrl(c.base), "/v1/me"), QUrl(c.joined)) << c.base;

    const QString base = service.baseURL().toString() + "/api";
    // What counts is the path the service saw, whatever it answered. Both temporary transports
    // live until the end of this statement, so finish can wait for the answer while they exist.
    const auto sent = finish(transport(base).data(transport(base).makeRequest("GET", "/v1/me", {}, "t")));
    EXPECT_EQ(service.requests().last().path, "/api/v1/me");
}

TEST_F(APITransportTest, TheRecipeHeaders) {
    const APITransport withVersion = transport(service.baseURL().toString());
    // The version goes out with rewrite and account calls but not with the session calls or the
    // health check.
    const struct {
        const char* path;
        bool version;
    } cases[] = {{"/v1/rewrite", true},           {"/v1/me", true},
                 {"/v1/session/exchange", false}, {"/v1/session/refresh", false},
                 {"/v1/session/sign-out", false}, {"/health", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const APIRequest request = withVersion.makeRequest("POST", c.path, "{}", std::nullopt);
        EXPECT_EQ(request.request.hasRawHeader("x-corvelle-version"), c.version);
        EXPECT_EQ(request.request.rawHeader("content-type"), "application/json");
        EXPECT_FALSE(request.request.hasRawHeader("authorization"));
    }
    // The reverse of the rows above: no version, a null body and a token, which drop the version
    // and content type headers and add the authorization one.
    const APIRequest bare = transport(service.baseURL().toString(), std::nullopt)
                                .makeRequest("GET", "/v1/me", QByteArray(), QStringLiteral("tok"));
    EXPECT_FALSE(bare.request.hasRawHeader("x-corvelle-version"));
    EXPECT_FALSE(bare.request.hasRawHeader("content-type"));
    EXPECT_EQ(bare.request.rawHeader("authorization"), "Bearer tok");
    EXPECT_EQ(bare.request.rawHeader("accept"), "application/json");
    EXPECT_NE(withVersion.makeRequest("GET", "/v1/me", {}, {}).request.rawHeader("x-request-id"),
              withVersion.makeRequest("GET", "/v1/me", {}, {}).request.rawHeader("x-request-id"));
    const QString live = APITransport::liveRequestID();
    EXPECT_EQ(live.size(), 36);
    EXPECT_EQ(live, live.toUpper());
    EXPECT_NE(live, APITransport::liveRequestID());
}

TEST_F(APITransportTest, NoCookieIsKeptAndNoRedirectLeavesTheOrigin) {
    const APITransport t = transport(service.baseURL().toString());
    FakeRewriteService::Reply withCookie;
    withCookie.body = "{}";
    withCookie.headers = {{"Set-Cookie", "tracker=1; Path=/"}};
    service.script("/v1/a", withCookie);
    EXPECT_TRUE(finish(t.data(t.makeRequest("GET", "/v1/a", {}, {}))).value);
    // Nothing is scripted for this path, so it answers 404, but the service still records the
    // request, and its headers show whether the cookie came back.
    EXPECT_TRUE(finish(t.data(t.makeRequest("GET", "/v1/b", {}, {}))).error); // 404
    EXPECT_FALSE(service.requests().last().hasHeader("cookie"));

    // A redirect to another server would carry the bearer token there: it is refused.
    FakeRewriteService elsewhere;
    FakeRewriteService::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", elsewhere.baseURL().toEncoded() + "/v1/me"}};
    service.script("/v1/me", redirect);
    const auto outcome = finish(t.data(t.makeRequest("GET", "/v1/me", {}, QStringLiteral("secret-token"))));
    EXPECT_EQ(outcome.errorAs<APIFailure>(), APIFailure::badResponse("HTTP 302"))
        << "the redirect is the answer";
    // The 302 alone does not prove that the token stayed here; that the other server saw no
    // request does.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// A redirect that is not followed (no address, or another server) is the service's answer: its
// error body counts, whatever the status, on a whole or a streamed request alike.
TEST_F(APITransportTest, ARedirectThatIsNotFollowedIsJudgedByItsBody) {
    const APITransport t = transport(service.baseURL().toString());
    FakeRewriteService elsewhere;
    const QByteArray away = elsewhere.baseURL().toEncoded() + "/v1/me";
    const QByteArray tooOld = FakeRewriteService::errorBody("upgradeRequired", "Update Corvelle.");
    const struct {
        const char* name;
        int status;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        APIFailure failure;
    } cases[] = {
        {"no address", 302, {}, tooOld, APIFailure::api(APIErrorCode::upgradeRequired, "Update Corvelle.")},
        {"another server",
         302,
         {{"Location", away}},
         tooOld,
         APIFailure::api(APIErrorCode::upgradeRequired, "Update Corvelle.")},
        {"307 to another server",
         307,
         {{"Location", away}},
         FakeRewriteService::errorBody("busy", "Later."),
         APIFailure::api(APIErrorCode::busy, "Later.")},
        {"no error body", 302, {}, "moved", APIFailure::badResponse("HTTP 302")},
    };
    for (const auto& c : cases) {
        // Whole and streamed requests take different calls, data and bytes, and must judge the
        // same reply alike. The reply is scripted anew for each pass because a scripted reply is
        // used once.
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", whole"));
            FakeRewriteService::Reply reply;
            reply.status = c.status;
            reply.headers = c.headers;
            reply.body = c.body;
            service.script("/v1/rewrite", reply);
            const APIRequest request =
                t.makeRequest("POST", "/v1/rewrite", "{}", QStringLiteral("token"), streamed);
            std::exception_ptr error;
            if (streamed) {
                const auto outcome = testing::watch(t.bytes(request));
                ASSERT_TRUE(testing::waitUntil([&] { return outcome->done; }));
                error = outcome->error;
            } else {
                error = finish(t.data(request)).error;
            }
            EXPECT_EQ(testing::exceptionAs<APIFailure>(error), c.failure);
        }
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Within the service, a redirect is followed as browsers do: 307 and 308 repeat the request,
// 301, 302 and 303 ask for the new address with GET.
TEST_F(APITransportTest, ARedirectWithinTheServiceIsFollowed) {
    const APITransport t = transport(service.baseURL().toString());
    const struct {
        int status;
        QByteArray method;
        QByteArray body;
    } cases[] = {{301, "GET", ""},
                 {302, "GET", ""},
                 {303, "GET", ""},
                 {307, "POST", "{\"a\":1}"},
                 {308, "POST", "{\"a\":1}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        FakeRewriteService::Reply moved;
        moved.status = c.status;
        // An address without a host is resolved against the request's own, so it stays within the
        // service.
        moved.headers = {{"Location", "/v1/moved"}};
        // This body must not reach the caller, who gets the answer of the new address instead.
        moved.body = "gone";
        service.script("/v1/old", moved);
        FakeRewriteService::Reply answer;
        answer.body = "{\"ok\":true}";
        service.script("/v1/moved", answer);
        const auto outcome =
            finish(t.data(t.makeRequest("POST", "/v1/old", "{\"a\":1}", QStringLiteral("tok"))));
        EXPECT_EQ(outcome.value, QByteArray("{\"ok\":true}"));
        const auto followed = service.requests().last();
        EXPECT_EQ(followed.path, "/v1/moved");
        EXPECT_EQ(followed.method, c.method);
        EXPECT_EQ(followed.body, c.body);
        // The content type describes the body, so it goes when the body goes; the token stays,
        // since the server is the same.
        EXPECT_EQ(followed.hasHeader("content-type"), !c.body.isEmpty());
        EXPECT_EQ(followed.header("authorization"), "Bearer tok");
    }

    // A loop ends after as many redirects as Qt itself would follow, with the last answer.
    FakeRewriteService::Reply loop;
    loop.status = 302;
    loop.headers = {{"Location", "/v1/loop"}};
    // 51 replies: one for the first request and one for each of the 50 redirects followed after
    // it. The 51st redirect is not followed and becomes the answer.
    for (int i = 0; i <= 50; ++i)
        service.script("/v1/loop", loop);
    const auto looped = finish(t.data(t.makeRequest("GET", "/v1/loop", {}, {})));
    EXPECT_EQ(looped.errorAs<APIFailure>(), APIFailure::badResponse("HTTP 302"));
    EXPECT_EQ(service.count("/v1/loop"), 51);
}

TEST_F(APITransportTest, ASilentServiceTimesOut) {
    const APITransport t = transport(service.baseURL().toString());
    FakeRewriteService::Reply silent;
    silent.ending = FakeRewriteService::Ending::stall;
    silent.body = "{}";
    silent.sentBytes = 0;
    service.script("/v1/me", silent);
    // Only moving the clock ends this call, so it is watched while it runs; waiting for its end
    // here would block the test.
    auto outcome = testing::watch(t.data(t.makeRequest("GET", "/v1/me", {}, {})));
    ASSERT_TRUE(testing::waitUntil([&] { return service.count("/v1/me") == 1; }));
    // The answer's head may still be on its way, and hearing it starts the idle time anew: time
    // moves on until the silence has lasted the whole idle time.
    ASSERT_TRUE(testing::waitUntil([&] {
        clock->advance(APITransport::idleTimeout);
        return outcome->done;
    }));
    EXPECT_EQ(outcome->errorAs<APIFailure>(), APIFailure::network("The request timed out."));
    // A timeout must also drop the connection, which the service notices as an abandoned reply.
    ASSERT_TRUE(testing::waitUntil([&] { return service.abandonedReplies() == 1; }));
}

} // namespace
} // namespace corvelle
