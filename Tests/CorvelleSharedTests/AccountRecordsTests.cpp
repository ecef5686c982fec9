/*
 * Checks the plain account values without a model or a service: decoding a profile from JSON, the
 * raw names of team roles, the texts of errors, and what a state says about itself. Most tests run
 * a table of inputs with expected results through one loop. Equality matters throughout, because a
 * decoded profile is compared as a whole, and the last tests pin down which parts of errors and
 * states count in it.
 */
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountProfile.h"
#include "CorvelleShared/Account/AccountState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvelle {
namespace {

// Id and email are fixed to the values used in the JSON samples, so a case spells out just the
// name and the team. Left out, both are empty optionals, which is also what a missing or null
// field must decode to.
AccountProfile profile(std::optional<QString> name = std::nullopt,
                       std::optional<AccountTeam> team = std::nullopt) {
    return {{"u1", "ann@example.com", std::move(name)}, {std::move(team)}};
}

TEST(AccountProfile, DecodesTheServiceAnswer) {
    struct Case {
        const char* json;
        std::optional<AccountProfile> expected; // none: decoding fails
    };
    const AccountTeam admins{"Acme", AccountTeam::Role::admin};
    // The table separates tolerance from strictness. Unknown extra fields are ignored, and a
    // missing or null name or team reads as none. A missing id, email, access or role fails, and
    // so does a value of the wrong JSON type. Role names are case-sensitive: "Admin" is a string
    // but no known role, so it becomes unknown, while the number 3 is an error.
    const Case cases[] = {
        {R"({"user":{"id":"u1","email":"ann@example.com","name":"Ann"},"access":{"team":{"name":"Acme","role":"admin"}}})",
         profile("Ann", admins)},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{}})", profile()},
        {R"({"user":{"id":"u1","email":"ann@example.com","name":null},"access":{"team":null}})", profile()},
        {R"({"user":{"id":"u1","email":"ann@example.com","extra":1},"access":{"plan":"pro"},"more":[]})",
         profile()},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme","role":"member"}}})",
         profile(std::nullopt, AccountTeam{"Acme", AccountTeam::Role::member})},
        // Roles added by the service later, and "unknown" itself, read as unknown.
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme","role":"owner"}}})",
         profile(std::nullopt, AccountTeam{"Acme", AccountTeam::Role::unknown})},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme","role":"unknown"}}})",
         profile(std::nullopt, AccountTeam{"Acme", AccountTeam::Role::unknown})},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme","role":"Admin"}}})",
         profile(std::nullopt, AccountTeam{"Acme", AccountTeam::Role::unknown})},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme","role":3}}})",
         std::nullopt},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":{"team":{"name":"Acme"}}})", std::nullopt},
        {R"({"user":{"id":"u1","email":"ann@example.com"}})", std::nullopt},
        {R"({"access":{}})", std::nullopt},
        {R"({"user":{"id":"u1"},"access":{}})", std::nullopt},
        {R"({"user":{"id":7,"email":"ann@example.com"},"access":{}})", std::nullopt},
        {R"({"user":{"id":"u1","email":"ann@example.com","name":5},"access":{}})", std::nullopt},
        {R"({"user":{"id":"u1","email":"ann@example.com"},"access":[]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsed outside the throw check, so a typing mistake in a sample fails the test instead
        // of passing as a rejected profile.
        const auto json = nlohmann::json::parse(c.json);
        if (c.expected)
            EXPECT_EQ(json.get<AccountProfile>(), *c.expected);
        else
            EXPECT_ANY_THROW(json.get<AccountProfile>());
    }
}

TEST(AccountProfile, KeepsNonAsciiTextExactly) {
    const auto json =
        nlohmann::json::parse(R"({"user":{"id":"u1","email":"zoë@example.com","name":"Zoë 山田"},
        "access":{"team":{"name":"Équipe","role":"member"}}})");
    const auto decoded = json.get<AccountProfile>();
    // The comparison is with UTF-16 literals, so the UTF-8 bytes of the JSON have to be converted
    // as such; reading them as Latin-1 would turn "ë" into two characters.
    EXPECT_EQ(decoded.user.name, QStringLiteral(u"Zoë 山田"));
    EXPECT_EQ(decoded.access.team->name, QStringLiteral(u"Équipe"));
}

TEST(AccountTeamRole, RawValuesRoundTrip) {
    for (auto role : {AccountTeam::Role::admin, AccountTeam::Role::member, AccountTeam::Role::unknown})
        EXPECT_EQ(accountTeamRoleFromRawValue(rawValue(role)), role);
    // The lookup itself reports an unlisted name as no value. Turning "owner" into unknown, as the
    // decoding test expects, is therefore a separate step of decoding.
    EXPECT_EQ(accountTeamRoleFromRawValue("owner"), std::nullopt);
}

TEST(AccountError, DescribesItselfToTheUser) {
    struct Case {
        AccountError error;
        QString description;
    };
    // The message of a refusal is shown as it is, even when empty, while network and bad-response
    // messages are put in brackets inside a sentence. An empty one leaves "()" there. The last
    // three errors take no message and have fixed texts.
    const Case cases[] = {
        {AccountError::refused("Your plan has ended."), "Your plan has ended."},
        {AccountError::refused(""), ""},
        {AccountError::network("The request timed out."),
         QStringLiteral(u"Can’t reach Corvelle (The request timed out.).")},
        {AccountError::network(""), QStringLiteral(u"Can’t reach Corvelle ().")},
        {AccountError::badResponse("missing user"), "Unexpected response from Corvelle (missing user)."},
        {AccountError::cancelled(), "Sign-in was cancelled."},
        {AccountError::signInInProgress(), QStringLiteral(u"Finish the sign-in that’s already open.")},
        {AccountError::signedOut(), QStringLiteral(u"You’re signed out. Sign in again.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        // what() has to hold UTF-8, since several texts contain a curly apostrophe that a plain
        // ASCII conversion would lose.
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.description);
        EXPECT_EQ(userFacingDescription(std::make_exception_ptr(c.error)), c.description);
    }
    EXPECT_EQ(userFacingDescription(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    // An int is not derived from std::exception and has no what() to read, but the user must still
    // get some text.
    EXPECT_FALSE(userFacingDescription(std::make_exception_ptr(42)).isEmpty());
}

TEST(AccountError, ComparesByCaseAndMessage) {
    EXPECT_EQ(AccountError::network("a"), AccountError::network("a"));
    EXPECT_NE(AccountError::network("a"), AccountError::network("b"));
    // The same message under a different kind is a different error, so both parts have to match.
    EXPECT_NE(AccountError::network("a"), AccountError::badResponse("a"));
    EXPECT_NE(AccountError::refused(""), AccountError::cancelled());
}

TEST(AccountState, DerivedValues) {
    struct Case {
        AccountState state;
        bool signedIn;
        bool hasProfile;
    };
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Signed in means anything but signed out: loading and unavailable count too, although they
    // have no profile. Code that needs the profile must therefore check profile() and not rely on
    // isSignedIn().
    const Case cases[] = {
        {AccountState::signedIn(profile("Ann")), true, true},
        {AccountState::loading(), true, false},
        {AccountState::unavailable("offline"), true, false},
        {AccountState::unavailable(""), true, false},
        {AccountState::signedOut(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.isSignedIn(), c.signedIn);
        EXPECT_EQ(c.state.allowsRewrites(moment), c.signedIn);
        // A default-constructed QDateTime is null. The answer is the same as for a real moment, so
        // in these cases it depends on the state and not on the time.
        EXPECT_EQ(c.state.allowsRewrites(QDateTime()), c.signedIn);
        EXPECT_EQ(c.state.profile().has_value(), c.hasProfile);
    }
    EXPECT_EQ(AccountState::signedIn(profile("Ann")).profile(), profile("Ann"));
    EXPECT_EQ(AccountState::unavailable("offline").message(), "offline");
}

TEST(AccountState, ComparesByCaseAndPayload) {
    const AccountTeam team{"Acme", AccountTeam::Role::admin};
    EXPECT_EQ(AccountState::signedIn(profile("Ann", team)), AccountState::signedIn(profile("Ann", team)));
    // Only the role differs here, and the next check drops the team altogether. Comparison goes
    // down to the last field of the profile, so a changed role is a changed state.
    EXPECT_NE(AccountState::signedIn(profile("Ann", team)),
              AccountState::signedIn(profile("Ann", AccountTeam{"Acme", AccountTeam::Role::member})));
    EXPECT_NE(AccountState::signedIn(profile("Ann", team)), AccountState::signedIn(profile("Ann")));
    EXPECT_NE(AccountState::unavailable("a"), AccountState::unavailable("b"));
    EXPECT_NE(AccountState::loading(), AccountState::signedOut());
    EXPECT_EQ(AccountState::loading(), AccountState::loading());
}

} // namespace
} // namespace corvelle
