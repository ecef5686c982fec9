/*
 * Pins the line format that carries messages and replies as JSON. A Message holds either a
 * PolishRequest or a ToolsReport and is written as an object with one key, "polish" or
 * "toolsReport", whose payload sits under "_0"; a PolishReply is written without such a wrapper.
 * The tests compare the bytes from encode with literals, feed encoded values back through decode,
 * and then give decode lines it must accept or refuse. Failures arrive as EncodingError or
 * DecodingError.
 */
#include "CorvelleAgents/Wire/AgentWire.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace AgentWire;

PolishRequest sampleRequest() {
    return {AgentTool::cursor, "slack", "slack", "send_message", "see https://x.io/a\nthanks", true};
}

TEST(AgentWire, EncodesOneCompactSortedLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Members come in alphabetical order without spaces. In the raw literals \n is two characters,
    // a backslash and an n; the line feed that ends the line comes from the ordinary literal after
    // them. The two bytes C3 A9 also need an ordinary literal, because raw ones have no escapes.
    const Case cases[] = {
        {"polish request with slash and line feed", encode(Message(sampleRequest())),
         R"({"polish":{"_0":{"agent":"cursor","connectorID":"slack","hasFormattedVersion":true,)"
         R"("server":"slack","text":"see https://x.io/a\nthanks","toolName":"send_message"}}})"
         "\n"},
        {"tools report with no send tools",
         encode(Message(ToolsReport{AgentTool::vsCode, "mail", "gmail", {}})),
         R"({"toolsReport":{"_0":{"agent":"vscode","connectorID":"gmail","sendTools":[],"server":"mail"}}})"
         "\n"},
        {"tools report keeps the order of its tools",
         encode(ToolsReport{AgentTool::claudeCode, "s", "c", {"zeta", "alpha"}}),
         R"({"agent":"claude-code","connectorID":"c","sendTools":["zeta","alpha"],"server":"s"})"
         "\n"},
        {"reply without reason writes no reason member", encode(PolishReply{"Hi", Outcome::polished, {}}),
         R"({"outcome":"polished","text":"Hi"})"
         "\n"},
        {"reply sent as written with its reason", encode(PolishReply::asWritten("yo", "Unknown connector.")),
         R"({"outcome":"sentAsWritten","reason":"Unknown connector.","text":"yo"})"
         "\n"},
        {"non-ASCII as itself, quotes, backslashes and controls escaped",
         encode(PolishReply{"caf\xC3\xA9 \"q\" \\ \t\r\x01", Outcome::unchanged, {}}),
         R"({"outcome":"unchanged","text":"caf)"
         "\xC3\xA9"
         R"( \"q\" \\ \t\r\u0001"})"
         "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.name;
        // The first line feed must also be the last byte, or a reader that splits on line feeds
        // would cut the message in two.
        EXPECT_EQ(c.bytes.find('\n'), c.bytes.size() - 1) << c.name;
    }
}

TEST(AgentWire, DecodesWhatItEncodes) {
    const Message messages[] = {
        Message(sampleRequest()),
        Message(ToolsReport{AgentTool::claudeDesktop, "chat", "teams", {"post", "reply"}})};
    // The line feed is still at the end here, so decode has to accept it.
    for (const auto& message : messages)
        EXPECT_EQ(decode<Message>(encode(message)), message);

    const PolishReply replies[] = {{"Hello, world.", Outcome::polished, {}},
                                   PolishReply::asWritten("x/y", "The review timed out."),
                                   {"", Outcome::unchanged, ""}};
    for (const auto& reply : replies)
        EXPECT_EQ(decode<PolishReply>(encode(reply)), reply);
}

TEST(AgentWire, DecodingIgnoresUnknownMembersAndTreatsNullReasonAsAbsent) {
    auto message = decode<Message>(
        R"( {"extra":1,"polish":{"_0":{"agent":"claude-code","connectorID":"c","hasFormattedVersion":false,)"
        R"("server":"s","text":"t","toolName":"n","more":[1]},"also":null}} )");
    ASSERT_NE(message.polish(), nullptr);
    EXPECT_EQ(message.toolsReport(), nullptr);
    // Server "s" and connector "c" differ, so swapping the two fields would show.
    EXPECT_EQ(*message.polish(), (PolishRequest{AgentTool::claudeCode, "s", "c", "n", "t", false}));

    for (const char* line :
         {R"({"outcome":"polished","text":"a"})", R"({"outcome":"polished","reason":null,"text":"a"})",
          R"({"outcome":"polished","text":"a","unknown":{}})"})
        EXPECT_EQ(decode<PolishReply>(line), (PolishReply{"a", Outcome::polished, {}})) << line;
}

TEST(AgentWire, DecodingRefusesWrongShapes) {
    // Both payloads are valid by themselves, so the rows built from them fail because of what
    // surrounds them: two cases at once, an unknown case, a missing "_0", text after the value, or
    // the payload of the other case.
    const std::string request =
        R"({"agent":"cursor","connectorID":"c","hasFormattedVersion":false,"server":"s","text":"t","toolName":"n"})";
    const std::string report = R"({"agent":"cursor","connectorID":"c","sendTools":["a"],"server":"s"})";
    // The later rows spoil one field each: 1 is not taken as a boolean, null is not taken as a
    // string, and a missing text is not filled in. The last row uses ordinary literals since it
    // needs the raw byte FF, which is not valid UTF-8.
    const std::string messages[] = {
        "",
        "{",
        "[]",
        "null",
        R"({"polish":{"_0":)" + request + R"(},"toolsReport":{"_0":)" + report + "}}",
        R"({"other":{"_0":)" + request + "}}",
        R"({"polish":)" + request + "}",
        R"({"polish":null})",
        R"({"polish":{"_0":)" + request + "}} trailing",
        R"({"toolsReport":{"_0":)" + request + "}}",
        R"({"polish":{"_0":{"agent":"Cursor","connectorID":"c","hasFormattedVersion":false,"server":"s","text":"t","toolName":"n"}}})",
        R"({"polish":{"_0":{"agent":"cursor","connectorID":"c","hasFormattedVersion":1,"server":"s","text":"t","toolName":"n"}}})",
        R"({"polish":{"_0":{"agent":"cursor","connectorID":"c","hasFormattedVersion":false,"server":null,"text":"t","toolName":"n"}}})",
        R"({"polish":{"_0":{"agent":"cursor","connectorID":"c","hasFormattedVersion":false,"server":"s","toolName":"n"}}})",
        R"({"polish":{"_0":{"agent":"cursor","connectorID":"c","hasFormattedVersion":false,"server":"s","text":7,"toolName":"n"}}})",
        R"({"toolsReport":{"_0":{"agent":"cursor","connectorID":"c","sendTools":["a",3],"server":"s"}}})",
        R"({"toolsReport":{"_0":{"agent":"cursor","connectorID":"c","sendTools":"a","server":"s"}}})",
        "{\"polish\":{\"_0\":{\"agent\":\"cursor\",\"connectorID\":\"c\",\"hasFormattedVersion\":false,"
        "\"server\":\"s\",\"text\":\"\xFF\",\"toolName\":\"n\"}}}",
    };
    for (const auto& line : messages)
        EXPECT_THROW(decode<Message>(line), DecodingError) << line;

    // The reason may be missing or null, but outcome and text are required, and a reason that is
    // present must be a string.
    for (const char* line : {R"({"outcome":"Polished","text":"a"})", R"({"text":"a"})",
                             R"({"outcome":"polished"})", R"({"outcome":"polished","reason":3,"text":"a"})",
                             R"({"outcome":null,"text":"a"})", R"("polished")"})
        EXPECT_THROW(decode<PolishReply>(line), DecodingError) << line;
}

TEST(AgentWire, OutcomeRawValues) {
    for (auto outcome : {Outcome::polished, Outcome::unchanged, Outcome::sentAsWritten})
        EXPECT_EQ(outcomeFromRawValue(rawValue(outcome)), outcome);
    EXPECT_EQ(rawValue(Outcome::sentAsWritten), "sentAsWritten");
    EXPECT_EQ(outcomeFromRawValue("sent_as_written"), std::nullopt);
}

TEST(AgentWire, RefusesToEncodeInvalidUTF8) {
    auto request = sampleRequest();
    // C3 opens a two-byte sequence, and the string ends before completing it.
    request.text = "broken \xC3";
    EXPECT_THROW(encode(Message(request)), EncodingError);
    EXPECT_THROW(encode(PolishReply{"\xFF", Outcome::polished, {}}), EncodingError);
}

// A wire line is one JSON value and nothing else: a NUL and what follows it are not ignored,
// and nesting deep enough to exhaust a stack is refused.
TEST(AgentWire, RefusesHalfReadAndDeeplyNestedLines) {
    using namespace std::string_literals;
    const std::string message =
        encode(Message(PolishRequest{AgentTool::cursor, "s", "slack", "n", "t", false}));
    // Drops the final line feed, so that the NUL below comes right after the closing brace.
    const std::string line = message.substr(0, message.size() - 1);
    EXPECT_NO_THROW(decode<Message>(line));
    // The s suffix keeps the NUL in the string. A plain literal would end there when appended, and
    // decode would see the intact line.
    EXPECT_THROW(decode<Message>(line + "\0{\"polish\":"s), DecodingError);
    EXPECT_THROW(decode<Message>(line + "\0"s), DecodingError);
    EXPECT_THROW(decode<PolishReply>(R"({"outcome":"polished","text":"a"})"s + "\0 tail"s), DecodingError);

    // The brackets balance and sit in the unknown member "extra", so depth is the sole ground for
    // refusal, and the limit has to hold for ignored members too.
    const std::string deep(100000, '[');
    const std::string nested =
        R"({"polish":{"_0":{"agent":"cursor","connectorID":"c","hasFormattedVersion":false,"server":"s","text":"t","toolName":"n","extra":)" +
        deep + std::string(100000, ']') + "}}}";
    EXPECT_THROW(decode<Message>(nested), DecodingError);
}

} // namespace
} // namespace corvelle
