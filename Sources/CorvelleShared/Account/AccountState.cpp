/*
 * Reads the variant with std::get_if, which gives a null pointer when another alternative is held;
 * the accessors turn that null into an empty optional.
 */
#include "CorvelleShared/Account/AccountState.h"

namespace corvelle {

std::optional<AccountProfile> AccountState::profile() const {
    if (const auto* s = std::get_if<SignedIn>(&value_))
        return s->profile;
    return std::nullopt;
}

std::optional<QString> AccountState::message() const {
    if (const auto* s = std::get_if<Unavailable>(&value_))
        return s->message;
    return std::nullopt;
}

bool AccountState::allowsRewrites(const QDateTime&) const {
    return isSignedIn();
}

} // namespace corvelle
