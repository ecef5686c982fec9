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
    APITransport transport(const QString& base, std::optional<QString> version = "9.9") {
        return APITransport(
            APIConfiguration{QUrl(base), std::move(version)}, CorvelleAPI::sharedSession(),
            [this] { return QStringLiteral("ID-%1").arg(++ids); }, clock);
    }

    testing::GuiAppFirst app;
    FakeRewriteService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    int ids = 0;
};

TEST_F(APITransportTest, PathsJoinTheBaseAddress) {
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
    const auto sent = finish(transport(base).data(transport(base).makeRequest("GET", "/v1/me", {}, "t")));
    EXPECT_EQ(service.requests().last().path, "/api/v1/me");
}

TEST_F(APITransportTest, TheRecipeHeaders) {
    const APITransport withVersion = transport(service.baseURL().toString());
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
    EXPECT_TRUE(finish(t.data(t.makeRequest("GET", "/v1/b", {}, {}))).error); // 404
    EXPECT_FALSE(service.requests().last().hasHeader("cookie"));

    // A redirect to another server would carry the bearer token there: it is refused.
    FakeRewriteService elsewhere;
    FakeRewriteService::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", elsewhere.baseURL().toEncoded() + "/v1/me"}};
    service.script("/v1/me", redirect);
    const auto outcome = finish(t.data(t.makeRequest("GET", "/v1/me", {}, QStringLiteral("secret-token"))));
    ASSERT_TRUE(outcome.errorAs<APIFailure>());
    EXPECT_EQ(outcome.errorAs<APIFailure>()->kind(), APIFailure::Kind::network);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(APITransportTest, ASilentServiceTimesOut) {
    const APITransport t = transport(service.baseURL().toString());
    FakeRewriteService::Reply silent;
    silent.ending = FakeRewriteService::Ending::stall;
    silent.body = "{}";
    silent.sentBytes = 0;
    service.script("/v1/me", silent);
    auto outcome = testing::watch(t.data(t.makeRequest("GET", "/v1/me", {}, {})));
    ASSERT_TRUE(testing::waitUntil([&] { return service.count("/v1/me") == 1; }));
    // The answer's head may still be on its way, and hearing it starts the idle time anew: time
    // moves on until the silence has lasted the whole idle time.
    ASSERT_TRUE(testing::waitUntil([&] {
        clock->advance(APITransport::idleTimeout);
        return outcome->done;
    }));
    EXPECT_EQ(outcome->errorAs<APIFailure>(), APIFailure::network("The request timed out."));
    ASSERT_TRUE(testing::waitUntil([&] { return service.abandonedReplies() == 1; }));
}

} // namespace
} // namespace corvelle
