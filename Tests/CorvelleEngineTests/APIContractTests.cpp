/*
 * Pins down the contract with the service without any network: request bodies must encode to exact
 * bytes, and replies, failure statuses and stream events must decode to exact values. Input that
 * breaks the contract ends in different ways. A date or a whole reply throws, a failure status
 * becomes an APIFailure, and a stream event throws a RewriteError, or gives nothing when its type
 * is merely unknown.
 */
#include "CorvelleEngine/API/APIContract.h"
#include "CorvelleEngine/API/APITransport.h"
#include "CorvelleEngine/API/RewriteEvent.h"
#include "CorvelleShared/Account/AccountProfile.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(APIContract, RewriteBodyListsPlaceholdersInOrderAndSortsKeys) {
    // The placeholders go in as secrets, formats and must come out as formats, secrets, so the
    // order in which they were listed does not show in the bytes. The slash in a/b stays
    // unescaped.
    const RewriteBody both(WritingKind::prompt, "a/b", "Mail",
                           {PlaceholderKind::secrets, PlaceholderKind::formats}, RewriteSource::agent);
    EXPECT_EQ(
        APIJSON::encode(both),
        R"({"appName":"Mail","kind":"prompt","placeholders":["formats","secrets"],"source":"agent","text":"a/b"})");
    const RewriteBody none(WritingKind::message, QString::fromUtf8("Grüße"), "Notes", {},
                           RewriteSource::typing);
    // Text outside ASCII stays as UTF-8 instead of turning into escapes, and an empty placeholder
    // set is written as an empty array, not left out.
    EXPECT_EQ(APIJSON::encode(none),
              R"({"appName":"Notes","kind":"message","placeholders":[],"source":"typing","text":"Grüße"})");
    EXPECT_EQ(APIJSON::encode(ExchangeBody{"c/1", "v"}), R"({"code":"c/1","codeVerifier":"v"})");
}

TEST(APIContract, DatesAreInternetDateTimes) {
    const QDateTime utc(QDate(2025, 3, 4), QTime(10, 20, 30, 0), Qt::UTC);
    const struct {
        const char* text;
        // No value means the text must be refused. The accepted rows are one moment, give or take
        // its fraction: 09:50:30.5 at -00:30 is 10:20:30.5 UTC, so the base time plus 500 ms.
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-03-04T10:20:30.250Z", utc.addMSecs(250)},
        {"2025-03-04T10:20:30Z", utc},
        {"2025-03-04T12:20:30+02:00", utc},
        {"2025-03-04T09:50:30.5-00:30", utc.addMSecs(500)},
        {"2025-03-04", std::nullopt},
        {"2025-03-04 10:20:30Z", std::nullopt},
        {"2025-03-04T10:20:30", std::nullopt},
        {"2025-02-30T10:20:30Z", std::nullopt},
        {"2025-03-04T10:20:30.Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            // QDateTime compares moments, so a result that kept its own offset would still equal
            // the UTC value.
            EXPECT_EQ(APIJSON::decodeDate(c.text), *c.expected);
        } else {
            try {
                APIJSON::decodeDate(c.text);
                // Reached only when nothing was thrown; without it an accepted bad date would pass
                // unnoticed.
                ADD_FAILURE() << "decoded";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), std::string("not an ISO 8601 date: ") + c.text);
            }
        }
    }
}

TEST(APIContract, SessionRepliesNeedEveryKey) {
    const char* complete =
        R"({"sessionToken":"s","accessToken":"a","accessTokenExpiresAt":"2025-03-04T10:20:30Z","accountCreated":true,"extra":1})";
    // The reply also carries an unknown key, extra, which decoding has to pass over.
    const APISession session = APIJSON::decode<APISession>(complete);
    EXPECT_EQ(session.sessionToken, "s");
    EXPECT_EQ(session.accessToken, "a");
    EXPECT_TRUE(session.accountCreated);
    // Each reply breaks one rule: a key left out, a null, a date without a time, a number in place
    // of a string, and an array in place of the object.
    for (
        const char* broken : {
            R"({"sessionToken":"s","accessToken":"a","accessTokenExpiresAt":"2025-03-04T10:20:30Z"})",
            R"({"sessionToken":null,"accessToken":"a","accessTokenExpiresAt":"2025-03-04T10:20:30Z","accountCreated":true})",
            R"({"sessionToken":"s","accessToken":"a","accessTokenExpiresAt":"2025-03-04","accountCreated":true})",
            R"({"sessionToken":"s","accessToken":1,"accessTokenExpiresAt":"2025-03-04T10:20:30Z","accountCreated":true})",
            R"([])",
        }) {
        SCOPED_TRACE(broken);
        EXPECT_ANY_THROW(APIJSON::decode<APISession>(broken));
    }
    // A complete reply with more after it is no reply: nothing after a NUL or a second value counts.
    EXPECT_ANY_THROW(APIJSON::decode<APISession>(QByteArray(complete) + '\0' + "{}"));
    EXPECT_ANY_THROW(APIJSON::decode<APISession>(QByteArray(complete) + " {}"));
}

TEST(APIContract, ProfilesDecodeWithOptionalNameAndTeam) {
    const auto bare = APIJSON::decode<AccountProfile>(R"({"user":{"id":"1","email":"a@b"},"access":{}})");
    EXPECT_EQ(bare.user.name, std::nullopt);
    EXPECT_EQ(bare.access.team, std::nullopt);
    const auto team = APIJSON::decode<AccountProfile>(
        R"({"user":{"id":"1","email":"a@b"},"access":{"team":{"name":"T","role":"owner"}}})");
    ASSERT_TRUE(team.access.team);
    // A role the client has no value for becomes unknown, so it does not cost the user the whole
    // profile.
    EXPECT_EQ(team.access.team->role, AccountTeam::Role::unknown);
}

TEST(APIContract, StatusFailures) {
    // A readable error body outranks the status: 429 with the code busy is busy, not rateLimited.
    // Without one, 429 and 503 still have a failure and a text of their own, and the other
    // statuses here end as HTTP plus the number. A code outside the known set, such as teapot, or
    // a missing message counts as no readable body.
    const struct {
        int status;
        QByteArray body;
        APIFailure expected;
    } cases[] = {
        {401, R"({"error":{"code":"unauthorized","message":"Sign in."}})",
         APIFailure::api(APIErrorCode::unauthorized, "Sign in.")},
        {401, "Unauthorized", APIFailure::badResponse("HTTP 401")},
        {429, R"({"error":{"code":"busy","message":"Later."}})",
         APIFailure::api(APIErrorCode::busy, "Later.")},
        {429, "", APIFailure::api(APIErrorCode::rateLimited, "Too many requests. Try again later.")},
        {503, "<html>", APIFailure::api(APIErrorCode::busy, "Corvelle is busy. Try again in a moment.")},
        {503, R"({"error":{"code":"internal","message":"Oops."}})",
         APIFailure::api(APIErrorCode::internal, "Oops.")},
        {400, R"({"error":{"code":"teapot","message":"Unknown code."}})",
         APIFailure::badResponse("HTTP 400")},
        {500, R"({"error":{"code":"internal"}})", APIFailure::badResponse("HTTP 500")},
        {0, "", APIFailure::badResponse("HTTP 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(APITransport::failure(c.status, c.body), c.expected);
    }
}

TEST(APIContract, RewriteEventsDecode) {
    using Event = RewriteEvent;
    const struct {
        const char* data;
        // No value stands for an event whose type is unknown: it decodes to nothing without an
        // error, while a known type with bad fields throws.
        std::optional<Event> expected;
    } decoded[] = {
        {R"({"type":"tells","tells":[{"start":0,"length":1},{"start":4,"length":2}]})",
         Event(Event::Tells{{{0, 1}, {4, 2}}})},
        {R"({"type":"tells","tells":[]})", Event(Event::Tells{})},
        {R"({"type":"update","revised":"Hi","rationale":"Short"})", Event(Event::Update{"Hi", "Short"})},
        {R"({"type":"done","result":"alreadyClear","revised":"","rationale":""})",
         Event(Event::Done{Event::Result::alreadyClear, "", ""})},
        {R"({"type":"done","result":"rewrite","revised":"Hi.","rationale":"R"})",
         Event(Event::Done{Event::Result::rewrite, "Hi.", "R"})},
        {R"({"type":"error","code":"tooLong","message":"Too long."})",
         Event(Event::Error{APIErrorCode::tooLong, "Too long."})},
        {R"({"type":"progress","percent":40})", std::nullopt},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.data);
        // The stream's own event name plays no part; the type inside the JSON decides.
        EXPECT_EQ(Event::decode({"ignored-name", c.data}), c.expected);
    }
    // Field types are checked before ranges: the tell with start x and length 0 is both malformed
    // and out of range, and is reported as malformed. With proper integers, a length of 0 or a
    // start of -1 makes an invalid tell.
    const struct {
        const char* data;
        const char* message;
    } failing[] = {
        {"plain text", "a stream event that is not JSON"},
        {"[1,2]", "a stream event that is not JSON"},
        {R"({"type":3})", "a stream event that is not JSON"},
        {R"({"type":"tells","tells":[{"start":0,"length":0}]})", "an invalid tell"},
        {R"({"type":"tells","tells":[{"start":-1,"length":3}]})", "an invalid tell"},
        {R"({"type":"tells","tells":[{"start":0,"length":1},{"start":"x","length":0}]})",
         "a malformed tells event"},
        {R"({"type":"tells","tells":[{"start":1.5,"length":1}]})", "a malformed tells event"},
        {R"({"type":"update","revised":"Hi"})", "a malformed update event"},
        {R"({"type":"done","result":"alreadyClear"})", "a malformed done event"},
        {R"({"type":"done","result":"maybe","revised":"","rationale":""})", "a malformed done event"},
        {R"({"type":"error","code":"teapot","message":"?"})", "a malformed error event"},
        {R"({"type":"update","revised":null,"rationale":""})", "a malformed update event"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.data);
        try {
            Event::decode({std::nullopt, c.data});
            ADD_FAILURE() << "decoded";
        } catch (const RewriteError& error) {
            EXPECT_EQ(error, RewriteError::badResponse(c.message));
        }
    }
}

} // namespace
} // namespace corvelle
