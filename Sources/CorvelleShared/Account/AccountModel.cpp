#include "CorvelleShared/Account/AccountModel.h"

#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

#include <QDesktopServices>
#include <QPointer>

namespace corvelle {

const QUrl& AccountModel::dashboardURL() {
    static const QUrl url(QStringLiteral("https://app.corvelle.com"));
    return url;
}

void AccountModel::openInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

AccountModel& AccountModel::shared() {
    // Never released: the model lives as long as the process.
    return SharedInstance<AccountModel>::get(
        [] { return std::unique_ptr<AccountModel>(new AccountModel()); });
}

void AccountModel::setSharedForTesting(std::unique_ptr<AccountModel> instance) {
    SharedInstance<AccountModel>::replace(std::move(instance));
}

AccountModel::AccountModel(std::shared_ptr<AccountService> service, AccountState state, bool createdAccount,
                           Opener openURL, QObject* parent)
    : QObject(parent), state_(std::move(state)), createdAccount_(createdAccount),
      service_(std::move(service)), openURL_(std::move(openURL)) {}

AccountModel::~AccountModel() {
    stopListening();
}

void AccountModel::setState(const AccountState& state) {
    ++changes_;
    publish(this, state_, state, &AccountModel::stateChanged);
    if (state_.kind() == AccountState::Kind::signedOut)
        setCreatedAccount(false);
}

void AccountModel::setCreatedAccount(bool created) {
    publish(this, createdAccount_, created, &AccountModel::createdAccountChanged);
}

void AccountModel::stopListening() {
    disconnect(eventsConnection_);
    disconnect(endConnection_);
}

void AccountModel::start(std::shared_ptr<AccountService> service) {
    service_ = std::move(service);
    stopListening();
    ++changes_;
    loadSession(QPointer<AccountModel>(this), service_, changes_);
    if (AccountEventStream* events = service_ ? service_->events() : nullptr) {
        // After the session is asked for, so that events sent before the start (a session that
        // expired meanwhile) come after it, as they would from a listener that had run all along.
        // The model is the context: its destruction ends the listening, and events yielded on
        // another thread arrive queued on this one.
        const auto listening = events->listen(
            this, [this](const AccountEvent& e) { handle(e); }, [this] { stopListening(); });
        eventsConnection_ = listening.events;
        endConnection_ = listening.end;
    }
}

QCoro::Task<> AccountModel::loadSession(QPointer<AccountModel> self, std::shared_ptr<AccountService> service,
                                        long long changesAtStart) {
    bool session = false;
    if (service) {
        try {
            session = co_await service->hasSession();
        } catch (...) {
            session = false; // a store that cannot answer holds no usable session
        }
    }
    // Dropped when anything moved the state (an event, a sign-in, a later start) meanwhile.
    if (!self || self->changes_ != changesAtStart)
        co_return;
    if (!session) {
        self->setState(AccountState::signedOut());
        co_return;
    }
    self->setState(AccountState::loading());
    self->refresh(); // not kept: a later start does not cancel it
}

void AccountModel::handle(const AccountEvent& event) {
    switch (event.kind()) {
    case AccountEvent::Kind::loaded: {
        auto next = AccountState::signedIn(*event.profile());
        if (state_ == next)
            return;
        ++loadNumber_; // a pushed profile makes every waiting reload stale
        setState(std::move(next));
        return;
    }
    case AccountEvent::Kind::signedOut:
        setState(AccountState::signedOut());
        return;
    }
}

std::shared_ptr<AccountService> AccountModel::requireService() const {
    if (!service_)
        throw AccountError::signedOut();
    return service_;
}

QCoro::Task<> AccountModel::refresh() {
    if (state_.kind() == AccountState::Kind::signedOut || !service_)
        co_return;
    const auto service = service_; // kept alive while the answer is awaited
    const long long load = ++loadNumber_;
    QPointer<AccountModel> self(this);
    std::exception_ptr failure;
    try {
        AccountProfile profile = co_await service->profile();
        if (!self)
            co_return;
        if (loadNumber_ == load && state_.kind() != AccountState::Kind::signedOut)
            setState(AccountState::signedIn(std::move(profile)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || loadNumber_ != load)
        co_return; // stale: a newer load or pushed profile came after it
    try {
        std::rethrow_exception(failure);
    } catch (const AccountError& e) {
        if (e.kind() == AccountError::Kind::signedOut) {
            setState(AccountState::signedOut());
            co_return;
        }
    } catch (...) {
    }
    if (state_.kind() != AccountState::Kind::signedOut)
        setState(AccountState::unavailable(userFacingDescription(failure)));
}

template <typename T>
QCoro::Task<T> AccountModel::onBehalfOfUser(QPointer<AccountModel> self, QCoro::Task<T> call) {
    try {
        co_return co_await call;
    } catch (const AccountError& e) {
        if (e.kind() == AccountError::Kind::signedOut && self)
            self->setState(AccountState::signedOut());
        throw;
    }
}

QCoro::Task<> AccountModel::signIn(SignInMethod method) {
    QPointer<AccountModel> self(this);
    const auto service = requireService();
    const SignInOutcome outcome = co_await onBehalfOfUser(self, service->signIn(method));
    if (!self)
        co_return;
    setCreatedAccount(outcome == SignInOutcome::newAccount);
    setState(AccountState::loading());
    co_await refresh();
}

QCoro::Task<> AccountModel::signOut() {
    QPointer<AccountModel> self(this);
    if (const auto service = service_) {
        co_await service->signOut();
        if (!self)
            co_return;
    }
    setState(AccountState::signedOut());
}

QCoro::Task<> AccountModel::deleteAccount() {
    QPointer<AccountModel> self(this);
    const auto service = requireService();
    co_await onBehalfOfUser(self, service->deleteAccount());
    if (!self)
        co_return;
    setState(AccountState::signedOut());
}

void AccountModel::cancelSignIn() {
    if (service_)
        service_->cancelSignIn();
}

void AccountModel::openTeamDashboard() {
    if (openURL_)
        openURL_(dashboardURL());
}

} // namespace corvelle
