#pragma once

#include "CorvelleEngine/API/SessionManager.h"
#include "Support/Deferred.h"

#include <deque>

namespace corvelle::testing {

// Session tokens in memory; saving can be made to fail, as a refusing secret store would, or to
// wait, as a keyring being unlocked would.
class MemorySessionTokens final : public SessionTokenStoring {
public:
    // Every answer but a held save is given at once.
    QCoro::Task<bool> hasSessionToken() override { co_return token.has_value(); }
    // A copy: QCoro moves from an lvalue given to co_return.
    QCoro::Task<std::optional<QString>> sessionToken() override { co_return std::optional<QString>(token); }
    QCoro::Task<bool> saveSessionToken(QString value) override {
        if (failSaves)
            co_return false;
        if (holdSaves) {
            // A keyring that takes its time, keeping the order of operations: a removal asked for
            // while the save waits comes after it.
            const int removalsBefore = removals;
            const bool saved = co_await heldSaves.emplace_back();
            if (saved && removals == removalsBefore)
                token = value;
            co_return saved;
        }
        token = value;
        co_return true;
    }
    QCoro::Task<bool> deleteSessionToken() override {
        ++removals;
        token.reset();
        co_return true;
    }

    std::optional<QString> token;
    bool failSaves = false;
    // When set, each save waits for the test's answer in heldSaves.
    bool holdSaves = false;
    std::deque<Deferred<bool>> heldSaves;
    int removals = 0;
};

} // namespace corvelle::testing
