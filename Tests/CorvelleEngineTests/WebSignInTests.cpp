/*
 * Checks the pieces of a browser sign-in that need no network: the PKCE verifier and the challenge
 * derived from it, the page addresses that carry the challenge, and the reading of the code from
 * the callback address. The callback either yields a non-empty code or throws an AccountError.
 */
#include "CorvelleEngine/API/PKCE.h"
#include "CorvelleEngine/API/WebSignIn.h"
#include "CorvelleShared/Account/AccountError.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(PKCE, VerifierAndChallengeShapes) {
    // The base64url alphabet; padding with "=" would fail the match.
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString verifier = PKCE::makeVerifier();
        EXPECT_EQ(verifier.size(), 64);
        EXPECT_TRUE(alphabet.match(verifier).hasMatch()) << verifier.toStdString();
        const QString challenge = PKCE::challenge(verifier);
        // A SHA-256 digest has 32 bytes, which make 43 base64url characters without padding.
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_TRUE(alphabet.match(challenge).hasMatch());
        seen.insert(verifier);
    }
    // A set keeps equal strings once, so 20 entries mean that no verifier came up twice.
    EXPECT_EQ(seen.size(), 20);
    // RFC 7636, appendix B.
    EXPECT_EQ(PKCE::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

// The page path is appended to the path of the base, with one slash between them whether or not
// the base ends in one. A query on the base is dropped: "/api?x=1" becomes
// "/api/sign-in?code_challenge=C".
TEST(WebSignIn, PageAddressesCarryOnlyTheChallenge) {
    const struct {
        const char* base;
        const char* web;
        const char* apple;
    } cases[] = {
        {"https://api.corvelle.app", "https://api.corvelle.app/sign-in?code_challenge=C",
         "https://api.corvelle.app/sign-in/apple?code_challenge=C"},
        {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api/sign-in?code_challenge=C",
         "http://127.0.0.1:8080/api/sign-in/apple?code_challenge=C"},
        {"https://example.test/api?x=1", "https://example.test/api/sign-in?code_challenge=C",
         "https://example.test/api/sign-in/apple?code_challenge=C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(WebSignIn::pageURL(QUrl(c.base), "C"), QUrl(c.web));
        EXPECT_EQ(WebSignIn::appleURL(QUrl(c.base), "C"), QUrl(c.apple));
    }
}

// Scheme, host and path must all match exactly; even a trailing slash after "callback" is refused.
// The first "code" item decides: "code=abc&code=def" gives "abc", and "code=&code=later" gives
// nothing, as the empty first one is not skipped. The value is percent-decoded, so "a%2Bb%20c"
// reads "a+b c".
TEST(WebSignIn, TheCodeComesFromTheCallbackOnly) {
    const struct {
        const char* callback;
        std::optional<QString> code;
    } cases[] = {
        {"corvelle://auth/callback?code=abc&code=def", "abc"},
        {"corvelle://auth/callback?state=x&code=abc", "abc"},
        {"corvelle://auth/callback?code=abc&state=x", "abc"},
        {"corvelle://auth/callback?error=access_denied", std::nullopt},
        {"corvelle://auth/callback?code=a%2Bb%20c", "a+b c"},
        {"corvelle://auth/callback?code=", std::nullopt},
        {"corvelle://auth/callback?code", std::nullopt},
        {"corvelle://auth/callback?code=&code=later", std::nullopt},
        {"corvelle://auth/callback", std::nullopt},
        {"corvelle://auth/callback/?code=abc", std::nullopt},
        {"corvelle://login/callback?code=abc", std::nullopt},
        {"https://auth/callback?code=abc", std::nullopt},
        {"corvelle:/callback?code=abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        // A case without a code expects a throw, handled below.
        if (c.code) {
            EXPECT_EQ(WebSignIn::code(QUrl(c.callback)), *c.code);
            continue;
        }
        try {
            WebSignIn::code(QUrl(c.callback));
            // Reached when nothing was thrown; the failure is recorded and the remaining cases
            // still run.
            ADD_FAILURE() << "took a code";
        } catch (const AccountError& error) {
            // Compares the whole error, not just its type: a foreign address, an empty code and
            // "error=access_denied" all end in this same one.
            EXPECT_EQ(error, AccountError::badResponse("the sign-in page returned no code"));
        }
    }
}

} // namespace
} // namespace corvelle
