// The Account page with the whole service client, as a program of its own for the sign-in test:
// the fake rewrite service over real HTTP, the session in the keyring of the Secret Service on the
// session bus it is given, the browser played here. It signs in, signs out and cancels a waiting
// sign-in through the page's controls, prints what it saw as one line of JSON and exits.
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/WidgetSnapshot.h"
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "CorvelleUIKit/Environment.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace corvelle;
using testing::waitUntil;

namespace {

QStringList rowTitles(QWidget* page) {
    QStringList titles;
    for (SettingsRow* row : page->findChildren<SettingsRow*>())
        titles << row->titleLabel()->text();
    return titles;
}

} // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    nlohmann::json seen;
    testing::FakeRewriteService service;
    qputenv("CORVELLE_API_URL", service.baseURL().toEncoded());
    ScriptedPlatform scripted;
    Platform platform = scripted.services();
    platform.secrets = std::make_shared<QtKeychainSecretStore>();
    Platform::install(platform);
    {
        CorvelleAPI api;
        AccountModel account(nullptr, AccountState::signedOut(), false, [](const QUrl&) {});
        account.start(api.account());

        QWidget window;
        auto* page = new MainWindowAccountSection(account);
        (new QVBoxLayout(&window))->addWidget(page);
        EnvironmentScope::on(&window).set(settingsPageScrolls, false);
        WidgetSnapshot::sizeToFit(&window, 644);
        seen["startsSignedOut"] = page->signInButtons() != nullptr;

        // The browser: loads the sign-in page and hands the address it redirects to over to Corvelle.
        QNetworkAccessManager browser;
        bool browsing = true;
        QObject::connect(&scripted.webAuthentication(), &ScriptedWebAuthentication::pageOpened, &browser,
                         [&](const QUrl& url) {
                             if (!browsing)
                                 return;
                             QNetworkRequest request(url);
                             request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                                  QNetworkRequest::ManualRedirectPolicy);
                             QNetworkReply* reply = browser.get(request);
                             QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                                 reply->deleteLater();
                                 scripted.singleInstance().deliver(
                                     QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
                             });
                         });

        page->signInButtons()->webButton()->trigger();
        seen["busyWhileSigningIn"] = page->signInButtons()->busy() == SignInMethod::web;
        seen["signedIn"] = waitUntil([&] { return account.state().kind() == AccountState::Kind::signedIn; });
        QCoreApplication::processEvents();
        WidgetSnapshot::sizeToFit(&window, 644);
        seen["rows"] = rowTitles(page).mid(0, 2).join('|').toStdString();
        seen["tokenInKeyring"] = QCoro::waitFor(KeychainStore::hasSessionToken());

        page->signOutButton()->trigger();
        seen["signedOut"] = waitUntil([&] { return page->signInButtons() != nullptr; });
        seen["tokenAfterSignOut"] = QCoro::waitFor(KeychainStore::hasSessionToken());

        // Nobody comes back from the browser: Cancel ends the sign-in there and then.
        browsing = false;
        page->signInButtons()->appleButton()->trigger();
        seen["presenting"] = waitUntil([&] { return api.signInPresenter()->isPresenting(); });
        page->cancelButton()->trigger();
        seen["endedAtOnce"] = !page->activity() && !api.signInPresenter()->isPresenting();
        QCoreApplication::processEvents();
        seen["noFailureShown"] = page->failureLabel() == nullptr && !page->failure();
        seen["buttonsBack"] = page->signInButtons() && page->signInButtons()->appleButton()->isEnabled();
        seen["exchanges"] = service.count("/v1/session/exchange");
        // The sign-out reaches the service in the background; the program ends once its answer is
        // back, or a busy machine would end it with the request still on its way.
        seen["signOutSent"] = waitUntil([&] {
            const auto replies = CorvelleAPI::sharedSession()->findChildren<QNetworkReply*>();
            return service.count("/v1/session/sign-out") == 1 &&
                   std::all_of(replies.begin(), replies.end(),
                               [](QNetworkReply* r) { return r->isFinished(); });
        });
    }
    std::puts(seen.dump().c_str());
    std::fflush(stdout);
    Platform::reset();
    return 0;
}
