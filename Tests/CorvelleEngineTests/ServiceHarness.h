#pragma once

#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"
#include "Support/QtApp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace corvelle::testing {

// The whole service client against the fake service over real HTTP, on scripted platform
// services: the secret store, the clock of the network limits and the browser are the test's.
class ServiceHarness : public ::testing::Test {
public:
    ServiceHarness() {
        platform.install();
        presenter = std::make_shared<WebAuthenticationPresenter>(platform.services().webAuthentication,
                                                                 platform.services().monotonic);
        std::weak_ptr<WebAuthenticationPresenter> weak = presenter;
        client = std::make_unique<CorvelleAPI>(
            APIConfiguration{service.baseURL(), QStringLiteral("4.5.6")}, CorvelleAPI::sharedSession(),
            std::make_shared<KeychainSessionTokens>(),
            [this] { return QStringLiteral("REQUEST-%1").arg(++requestIDs); }, [this] { return now; },
            [weak](QUrl url) { return weak.lock()->present(std::move(url)); }, platform.services().monotonic);
    }
    ~ServiceHarness() override {
        client.reset();
        presenter.reset();
        Platform::reset();
    }

    // Acts as the user's browser for every sign-in page that opens: loads it from the service and
    // hands the address it redirects to over as a second start of the program would.
    void browseSignInPages() {
        QObject::connect(&platform.webAuthentication(), &ScriptedWebAuthentication::pageOpened, &browser,
                         [this](const QUrl& page) {
                             QNetworkRequest request(page);
                             request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                                  QNetworkRequest::ManualRedirectPolicy);
                             QNetworkReply* reply = browser.get(request);
                             QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                                 reply->deleteLater();
                                 platform.singleInstance().deliver(
                                     QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
                             });
                         });
    }

    // Signs in through the web, as the user would.
    void signIn() {
        browseSignInPages();
        const auto outcome = finish(client->account()->signIn(SignInMethod::web));
        ASSERT_TRUE(outcome.value) << "sign-in failed";
    }

    std::optional<QString> storedToken() const { return QCoro::waitFor(KeychainStore::sessionToken()); }

    GuiAppFirst app;
    ScriptedPlatform platform;
    FakeRewriteService service;
    QNetworkAccessManager browser;
    QDateTime now = QDateTime::currentDateTimeUtc();
    int requestIDs = 0;
    std::shared_ptr<WebAuthenticationPresenter> presenter;
    std::unique_ptr<CorvelleAPI> client;
};

// Collects what a rewrite stream delivers.
struct StreamRecorder {
    explicit StreamRecorder(std::unique_ptr<RewriteStream> s) : stream(std::move(s)) {
        QObject::connect(stream.get(), &RewriteStream::updated,
                         [this](const RewriteUpdate& update) { updates.push_back(update); });
        QObject::connect(stream.get(), &RewriteStream::finished,
                         [this](const std::optional<RewriteError>& error) {
                             ended = true;
                             failure = error;
                         });
    }
    bool waitForEnd() {
        return waitUntil([this] { return ended; });
    }
    std::unique_ptr<RewriteStream> stream;
    std::vector<RewriteUpdate> updates;
    bool ended = false;
    std::optional<RewriteError> failure;
};

} // namespace corvelle::testing
