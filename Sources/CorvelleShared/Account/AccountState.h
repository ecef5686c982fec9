#pragma once

#include "CorvelleShared/Account/AccountProfile.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

namespace corvelle {

// The one account state every screen shows.
class AccountState {
public:
    enum class Kind { signedIn, unavailable, signedOut, loading };

    static AccountState signedIn(AccountProfile profile) {
        return AccountState(SignedIn{std::move(profile)});
    }
    static AccountState unavailable(QString message) { return AccountState(Unavailable{std::move(message)}); }
    static AccountState signedOut() { return AccountState(SignedOut{}); }
    static AccountState loading() { return AccountState(Loading{}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // Every state but signedOut counts as signed in, loading and unavailable included.
    bool isSignedIn() const { return kind() != Kind::signedOut; }
    std::optional<AccountProfile> profile() const;
    // The message of unavailable, none otherwise.
    std::optional<QString> message() const;
    // Being signed in is the only condition; the moment is not consulted.
    bool allowsRewrites(const QDateTime& moment) const;

    bool operator==(const AccountState&) const = default;

private:
    struct SignedIn {
        AccountProfile profile;
        bool operator==(const SignedIn&) const = default;
    };
    struct Unavailable {
        QString message;
        bool operator==(const Unavailable&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    // Alternatives in the order of Kind.
    using Value = std::variant<SignedIn, Unavailable, SignedOut, Loading>;

    explicit AccountState(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace corvelle
