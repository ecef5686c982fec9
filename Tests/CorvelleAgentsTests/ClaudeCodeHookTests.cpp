/*
 * Checks how the JSON text of a Claude Code tool event becomes a polish request, and how the
 * polished reply becomes the hook's answer. sendCall reads the event and yields a call only if the
 * tool name splits into an MCP server and tool and the input fits a send tool of the catalog. That
 * call carries the request, the name of its text field and the tool input as compact JSON. output
 * then joins the same call with an optional reply and answers only when the text has changed.
 * Having nothing to do is expressed as nullopt throughout, not as an error.
 */
#include "CorvelleAgents/Hook/ClaudeCodeHook.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using AgentWire::Outcome;
using AgentWire::PolishReply;
using nlohmann::json;

TEST(ClaudeCodeHook, SplitsMcpToolNames) {
    // The server ends at the first double underscore after the prefix, so mcp__a__b__c gives
    // server a and tool b__c. An empty server, an empty tool or a prefix in another case gives
    // nullopt.
    const std::pair<const char*, std::optional<ClaudeCodeHook::ServerAndTool>> cases[] = {
        {"mcp__slack__slack_post_message", ClaudeCodeHook::ServerAndTool{"slack", "slack_post_message"}},
        {"mcp__a__b__c", ClaudeCodeHook::ServerAndTool{"a", "b__c"}},
        {"mcp__claude_ai_Slack__send-message",
         ClaudeCodeHook::ServerAndTool{"claude_ai_Slack", "send-message"}},
        {"mcp____send", std::nullopt},
        {"mcp__slack", std::nullopt},
        {"mcp__slack__", std::nullopt},
        {"MCP__slack__send", std::nullopt},
        {"Bash", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, parts] : cases)
        EXPECT_EQ(ClaudeCodeHook::mcpServerAndTool(name), parts) << name;
}

// The connector is found from the tool name and the input keys, not from the server name:
// claude_ai_Gmail is passed on unchanged as the server, while the matched connector is gmail.
TEST(ClaudeCodeHook, RecognizesSendCallsOfAnyServer) {
    const json event = {{"session_id", "s"},
                        {"tool_name", "mcp__claude_ai_Gmail__send_message"},
                        {"tool_input",
                         {{"to", {"a@example.com"}},
                          {"subject", "Hi"},
                          {"body", "see https://x.io/a"},
                          {"htmlBody", "<p>see</p>"}}}};
    // The event is indented here, so the compact toolInput expected below shows that the input's
    // white space is dropped.
    auto call = ClaudeCodeHook::sendCall(event.dump(2));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->request, (AgentWire::PolishRequest{AgentTool::claudeCode, "claude_ai_Gmail", "gmail",
                                                       "send_message", "see https://x.io/a", true}));
    EXPECT_EQ(call->textField, "body");
    // Sorted, compact, "/" unescaped.
    EXPECT_EQ(
        call->toolInput,
        R"({"body":"see https://x.io/a","htmlBody":"<p>see</p>","subject":"Hi","to":["a@example.com"]})");
}

TEST(ClaudeCodeHook, IgnoresEverythingElse) {
    // Each event falls short in one way: unreadable text, a top level that is no object, a missing
    // or non-string tool name, a bad MCP prefix, a missing or non-object input, an empty text, or
    // a tool outside the catalog.
    const char* events[] = {
        "",
        "not json",
        "[]",
        R"({"tool_input":{"channel_id":"C1","text":"hi"}})",
        R"({"tool_name":7,"tool_input":{"channel_id":"C1","text":"hi"}})",
        R"({"tool_name":"slack_post_message","tool_input":{"channel_id":"C1","text":"hi"}})",
        R"({"tool_name":"mcp____slack_post_message","tool_input":{"channel_id":"C1","text":"hi"}})",
        R"({"tool_name":"mcp__slack__slack_post_message"})",
        R"({"tool_name":"mcp__slack__slack_post_message","tool_input":"hi"})",
        R"({"tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":""}})",
        R"({"tool_name":"mcp__slack__some_other_tool","tool_input":{"channel_id":"C1","text":"hi"}})",
    };
    for (const char* event : events)
        EXPECT_EQ(ClaudeCodeHook::sendCall(event), std::nullopt) << event;
}

TEST(ClaudeCodeHook, AnswersOnlyWithChangedText) {
    const json event = {{"tool_name", "mcp__tg__reply_to_message"},
                        {"tool_input", {{"chat_id", 5}, {"message_id", 9}, {"text", "ok, will do"}}}};
    auto call = ClaudeCodeHook::sendCall(event.dump());
    ASSERT_TRUE(call);
    // No reply and a reply with the same text both give no answer, even when the outcome is
    // polished. The answer repeats the whole input, chat_id and message_id included, and not just
    // the changed field.
    const std::pair<std::optional<PolishReply>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {PolishReply{"ok, will do", Outcome::polished, {}}, std::nullopt},
        {PolishReply::asWritten("ok, will do", "timeout"), std::nullopt},
        {PolishReply{"OK, will do/done.", Outcome::polished, {}},
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","updatedInput":{"chat_id":5,"message_id":9,"text":"OK, will do/done."}}})"},
        // Only the text decides, not the outcome.
        {PolishReply::asWritten("Ok, will do.", std::nullopt),
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","updatedInput":{"chat_id":5,"message_id":9,"text":"Ok, will do."}}})"},
    };
    for (const auto& [reply, answer] : cases)
        EXPECT_EQ(ClaudeCodeHook::output(*call, reply), answer) << (reply ? reply->text : "no reply");
}

TEST(ClaudeCodeHook, RefusesHalfReadEvents) {
    using namespace std::string_literals;
    const std::string event =
        R"({"tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":"hi"}})";
    // The bare event must be accepted first; otherwise the refusals below could have another cause
    // than the added tail.
    ASSERT_TRUE(ClaudeCodeHook::sendCall(event));
    // The s suffix matters: as a plain literal the tail would end at its leading NUL, nothing
    // would be appended, and the event would be accepted.
    EXPECT_EQ(ClaudeCodeHook::sendCall(event + "\0{\"tool_name\":"s), std::nullopt);
    EXPECT_EQ(ClaudeCodeHook::sendCall(event + " x"), std::nullopt);
}

// The event is read as a JSON reader reads it: of repeated keys the last counts, escapes
// are decoded, white space and a byte-order mark around it do not matter.
TEST(ClaudeCodeHook, ReadsEventsAsAJSONReaderDoes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"tool_name":"Bash","tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":"hi"}})",
         "hi"},
        {R"({"tool_name":"mcp__slack__slack_post_message","tool_name":"Bash","tool_input":{"channel_id":"C1","text":"hi"}})",
         std::nullopt},
        {R"({"tool_input":{"channel_id":"C1","text":"first"},"tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":"last"}})",
         "last"},
        {R"({"tool_name":"mcp__slack__slack_post_message","tool_input":{"channel_id":"C1","text":"hi"},"tool_input":[]})",
         std::nullopt},
        {R"({"tool_name":"mcp\u005f_slack__slack_post\u005fmessage","tool_input":{"channel_id":"C1","text":"h\u00ed"}})",
         "h\u00ed"},
        {"\xEF\xBB\xBF \n{\"tool_name\" : \"mcp__slack__slack_post_message\", \"tool_input\": {\"channel_id\":\"C1\",\"text\":\"hi\"}}\n",
         "hi"},
    };
    for (const auto& [event, text] : cases) {
        const auto call = ClaudeCodeHook::sendCall(event);
        // A refused event has no request to look into, so it is mapped to nullopt and compared in
        // the same way as a text.
        EXPECT_EQ(call ? std::optional(call->request.text) : std::nullopt, text) << event;
    }
}

// The answer keeps every other argument exactly as the event wrote it.
TEST(ClaudeCodeHook, AnswerChangesOnlyTheText) {
    // The chat_id is larger than any 64-bit integer, and 9.50 read as a double would be written
    // back as 9.5. Both survive only if the numbers are carried along as text.
    const std::string event =
        "{\"tool_name\":\"mcp__tg__reply_to_message\",\n \"tool_input\": {\n  \"chat_id\": "
        "12345678901234567890123,\n  \"message_id\": 9.50,\n  \"text\": \"ok\"\n }\n}";
    auto call = ClaudeCodeHook::sendCall(event);
    ASSERT_TRUE(call);
    EXPECT_EQ(
        ClaudeCodeHook::output(*call, PolishReply{"OK.", Outcome::polished, {}}),
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","updatedInput":{"chat_id":12345678901234567890123,"message_id":9.50,"text":"OK."}}})");
}

} // namespace
} // namespace corvelle
