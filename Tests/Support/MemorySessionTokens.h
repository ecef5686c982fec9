#pragma once

#include "CorvelleEngine/API/SessionManager.h"

namespace corvelle::testing {

// Session tokens in memory; saving can be made to fail, as a refusing secret store would.
class MemorySessionTokens final : public SessionTokenStoring {
public:
    bool hasSessionToken() const override { return token.has_value(); }
    std::optional<QString> sessionToken() const override { return token; }
    bool saveSessionToken(const QString& value) override {
        if (failSaves)
            return false;
        token = value;
        return true;
    }
    bool deleteSessionToken() override {
        token.reset();
        return true;
    }

    std::optional<QString> token;
    bool failSaves = false;
};

} // namespace corvelle::testing
