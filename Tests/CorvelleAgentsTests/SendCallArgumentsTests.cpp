/*
 * Hands tool names and JSON arguments to SendCallArguments::recognize together with a list of
 * connectors, and checks what it makes of them. A call is recognized when a connector in that list
 * matches it and its text is a string that is not empty. Whether a formatted copy comes along is
 * told by a separate flag, which does not stop the call from being recognized.
 */
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Proxy/SendCallArguments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using nlohmann::json;

TEST(SendCallArguments, TakesTheTextOfTheMatchedTool) {
    auto call = SendCallArguments::recognize(
        "send_message", json{{"chat_id", 42}, {"message", "See you at 5 ☕"}}, ConnectorCatalog::all());
    // The checks below read through the optional, so they need it filled.
    ASSERT_TRUE(call);
    EXPECT_EQ(call->match.connector, ConnectorCatalog::telegram());
    EXPECT_EQ(call->match.tool.name, "send_message");
    EXPECT_EQ(call->text, "See you at 5 ☕");
    EXPECT_FALSE(call->hasFormattedVersion);

    // Only the connector a proxy was started for is tried.
    EXPECT_EQ(SendCallArguments::recognize("send_message", json{{"chat_id", 42}, {"message", "hi"}},
                                           {ConnectorCatalog::whatsApp()}),
              std::nullopt);
}

TEST(SendCallArguments, RefusesCallsWithoutAUsableText) {
    struct Case {
        const char* label;
        const char* toolName;
        json arguments;
        // Empty when the call must not be recognized at all, otherwise the exact text expected.
        std::optional<std::string> text;
    };
    // The text is neither converted nor trimmed: the number 7 is refused, yet three spaces are
    // kept as they are. For channel_id the key's presence is enough, so a null value still matches
    // the tool.
    const Case cases[] = {
        {"number as text", "slack_post_message", json{{"channel_id", "C1"}, {"text", 7}}, std::nullopt},
        {"empty text", "slack_post_message", json{{"channel_id", "C1"}, {"text", ""}}, std::nullopt},
        {"null text", "slack_post_message", json{{"channel_id", "C1"}, {"text", nullptr}}, std::nullopt},
        {"array as text", "slack_post_message", json{{"channel_id", "C1"}, {"text", {"a"}}}, std::nullopt},
        {"spaces only", "slack_post_message", json{{"channel_id", "C1"}, {"text", "   "}}, "   "},
        {"null identifying value still counts", "slack_post_message",
         json{{"channel_id", nullptr}, {"text", "hi"}}, "hi"},
        {"unknown tool", "post", json{{"channel_id", "C1"}, {"text", "hi"}}, std::nullopt},
        {"arguments not an object", "slack_post_message", json::array({"channel_id", "text"}), std::nullopt},
        {"no arguments", "slack_post_message", json(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto call = SendCallArguments::recognize(c.toolName, c.arguments, ConnectorCatalog::all());
        if (!c.text)
            EXPECT_EQ(call, std::nullopt) << c.label;
        else
            EXPECT_TRUE(call && call->text == *c.text) << c.label;
    }
}

TEST(SendCallArguments, NoticesANonEmptyFormattedCopy) {
    struct Case {
        const char* label;
        const char* toolName;
        json arguments;
        bool hasFormattedVersion;
    };
    const json slack{{"channel_id", "C1"}, {"text", "hi"}};
    const json gmail{{"to", "ann@example.com"}, {"subject", "Hi"}, {"body", "Hello"}};
    // Takes base by value, so each row gets its own changed copy and the shared slack and gmail
    // arguments stay as they are.
    auto with = [](json base, const char* key, json value) {
        base[key] = std::move(value);
        return base;
    };
    // Null, "", [] and {} count as no formatted copy, while any other value here does, even false
    // or 3. The field has to belong to the matched tool: blocks means nothing to send_email, which
    // looks at htmlBody.
    const Case cases[] = {
        {"no blocks", "slack_post_message", slack, false},
        {"empty blocks", "slack_post_message", with(slack, "blocks", json::array()), false},
        {"blocks", "slack_post_message", with(slack, "blocks", json::array({json{{"type", "section"}}})),
         true},
        {"null blocks", "slack_post_message", with(slack, "blocks", nullptr), false},
        {"numeric blocks", "slack_post_message", with(slack, "blocks", 3), true},
        {"false blocks", "slack_post_message", with(slack, "blocks", false), true},
        {"empty object blocks", "slack_post_message", with(slack, "blocks", json::object()), false},
        {"object blocks", "slack_post_message", with(slack, "blocks", json{{"a", 1}}), true},
        {"empty string blocks", "slack_post_message", with(slack, "blocks", ""), false},
        {"empty html body", "send_email", with(gmail, "htmlBody", ""), false},
        {"html body", "send_email", with(gmail, "htmlBody", "<p>Hello</p>"), true},
        {"other connector's field", "send_email", with(gmail, "blocks", json::array({1})), false},
    };
    for (const auto& c : cases) {
        auto call = SendCallArguments::recognize(c.toolName, c.arguments, ConnectorCatalog::all());
        // A row that is not recognized has no flag to compare, so the test stops here.
        ASSERT_TRUE(call) << c.label;
        EXPECT_EQ(call->hasFormattedVersion, c.hasFormattedVersion) << c.label;
    }
}

} // namespace
} // namespace corvelle
