#pragma once

#include "CorvelleShared/Account/AccountProfile.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace corvelle {

// The two sign-in buttons; how each is carried out is the service's business.
enum class SignInMethod { web, apple };

enum class SignInOutcome { existingAccount, newAccount };

// What the service pushes without being asked.
class AccountEvent {
public:
    enum class Kind { loaded, signedOut };

    static AccountEvent loaded(AccountProfile profile) { return {Kind::loaded, std::move(profile)}; }
    static AccountEvent signedOut() { return {Kind::signedOut, std::nullopt}; }

    Kind kind() const { return kind_; }
    // The profile of loaded, none for signedOut.
    const std::optional<AccountProfile>& profile() const { return profile_; }

    bool operator==(const AccountEvent&) const = default;

    AccountEvent() = default; // for the meta-type system only

private:
    AccountEvent(Kind kind, std::optional<AccountProfile> profile)
        : kind_(kind), profile_(std::move(profile)) {}

    Kind kind_ = Kind::signedOut;
    std::optional<AccountProfile> profile_;
};

// The service's stream of pushed events. It never fails; once finished it delivers
// nothing more. Events may be yielded from any thread: a listener living on another
// thread receives them queued, in the order they were yielded. While nothing is connected to
// `received`, events are kept, without limit, for the next listener; so is the end.
class AccountEventStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Listening {
        QMetaObject::Connection events;
        QMetaObject::Connection end;
    };

    void yield(const corvelle::AccountEvent& event);
    void finish();
    bool isFinished() const { return finished_; }

    // Makes `onEvent` and `onEnd` the listener, run on `context`'s thread: the events kept so far
    // are handed to `onEvent` at once, in order (then `onEnd` when the stream has finished), and
    // later ones arrive through the returned connections, which are empty when the stream has
    // finished. Call it on `context`'s thread. Disconnecting both stops listening; what follows
    // is kept for the next listener.
    Listening listen(QObject* context, std::function<void(const corvelle::AccountEvent&)> onEvent,
                     std::function<void()> onEnd);

signals:
    void received(const corvelle::AccountEvent& event);
    void ended();

private:
    bool isHeard(void (AccountEventStream::*signal)());
    bool isHeard(void (AccountEventStream::*signal)(const corvelle::AccountEvent&));

    std::mutex mutex_; // guards what is kept and the decision to keep or deliver
    std::deque<AccountEvent> kept_;
    bool endKept_ = false;
    std::atomic<bool> finished_ = false;
};

// The account operations of the service. The model calls them from the main thread and
// awaits each answer; failures are thrown, as AccountError where one fits.
class AccountService {
public:
    virtual ~AccountService() = default;

    // Whether a stored session exists that a profile load can use. Asynchronous: it asks the
    // secret store, which must not hold up the main thread.
    virtual QCoro::Task<bool> hasSession() = 0;
    // Owned by the service, alive as long as it is.
    virtual AccountEventStream* events() = 0;
    // On success a session is stored, so that a following profile() works.
    virtual QCoro::Task<SignInOutcome> signIn(SignInMethod method) = 0;
    virtual QCoro::Task<AccountProfile> profile() = 0;
    // Never fails; afterwards no session is stored.
    virtual QCoro::Task<> signOut() = 0;
    // Afterwards no session is stored.
    virtual QCoro::Task<> deleteAccount() = 0;
    // Ends a sign-in that waits for the user at once, as AccountError::cancelled (a browser never
    // says that the user gave up). Does nothing when none waits.
    virtual void cancelSignIn() {}
};

} // namespace corvelle

Q_DECLARE_METATYPE(corvelle::AccountEvent)
