#pragma once

#include "CorvelleShared/Account/AccountService.h"
#include "CorvelleShared/Account/AccountState.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

namespace corvelle {

// The application's one observable account store. Main thread only. Every assignment of
// the state or the created-account flag is announced (willChange, then the property's signal
// with the new value) before it is stored, also when the value is unchanged (see Published.h).
class AccountModel : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;

    // The root of the service's dashboard site.
    static const QUrl& dashboardURL();
    // Hands the address to the desktop to open in the user's browser.
    static void openInBrowser(const QUrl& url);

    // Signed out, no service, the default opener; lives for the whole process.
    static AccountModel& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AccountModel> instance);

    // A service given here is used by the operations, but its events are only listened
    // to after start().
    explicit AccountModel(std::shared_ptr<AccountService> service = nullptr,
                          AccountState state = AccountState::signedOut(), bool createdAccount = false,
                          Opener openURL = &AccountModel::openInBrowser, QObject* parent = nullptr);
    ~AccountModel() override;

    const AccountState& state() const { return state_; }
    // The last successful sign-in created the account.
    bool createdAccount() const { return createdAccount_; }

    // Attaches the service, listens to its events (also those sent before) and loads the account.
    // Returns at once; the state changes once the service has said whether it holds a session,
    // unless something else changed the state first.
    void start(std::shared_ptr<AccountService> service);
    // Reloads the profile; never fails. The outcome shows in the state.
    QCoro::Task<> refresh();
    // Fails with the service's error.
    QCoro::Task<> signIn(SignInMethod method);
    // Never fails.
    QCoro::Task<> signOut();
    // Fails with the service's error.
    QCoro::Task<> deleteAccount();
    // Ends a waiting sign-in at once: its signIn() fails with AccountError::cancelled. Does nothing
    // when none waits.
    void cancelSignIn();
    void openTeamDashboard();

signals:
    void willChange();
    void stateChanged(const corvelle::AccountState& state);
    void createdAccountChanged(bool createdAccount);

private:
    void setState(const AccountState& state);
    void setCreatedAccount(bool created);
    void stopListening();
    void handle(const AccountEvent& event);
    static QCoro::Task<> loadSession(QPointer<AccountModel> self, std::shared_ptr<AccountService> service,
                                     long long changesAtStart);
    std::shared_ptr<AccountService> requireService() const;
    // Awaits a call made on behalf of the user: a gone session shows as signed out.
    template <typename T>
    static QCoro::Task<T> onBehalfOfUser(QPointer<AccountModel> self, QCoro::Task<T> call);

    AccountState state_;
    bool createdAccount_;
    std::shared_ptr<AccountService> service_;
    Opener openURL_;
    QMetaObject::Connection eventsConnection_;
    QMetaObject::Connection endConnection_;
    long long loadNumber_ = 0;
    // Counts starts and state assignments: a session answer applies only if nothing came between.
    long long changes_ = 0;
};

} // namespace corvelle
