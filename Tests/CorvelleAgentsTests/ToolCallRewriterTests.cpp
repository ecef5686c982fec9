/*
 * These GoogleTest cases pin down how JSON-RPC lines between an agent and a tool server are
 * recognized and rewritten. On the agent side, cheap byte filters decide whether a chunk needs
 * reading, sendCall and cancelledRequest then parse single lines, and line puts a polished text
 * back into the call. On the server side, mayHoldToolsPage filters, toolsPage reads one page and
 * ToolsListing joins pages into a report. The filters may say yes too often, but a line that a
 * parser accepts has to pass its filter, and several tests check that implication directly. Most
 * tests share one constant Slack rewriter; one also walks the whole connector catalog.
 */
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Proxy/ToolCallRewriter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace corvelle {
namespace {

using AgentWire::Outcome;
using AgentWire::PolishReply;
using nlohmann::json;
using RequestID = ToolCallRewriter::RequestID;

// Const and shared by the tests, so no test can leave state behind for another. Its tool and
// "work" values come back in the expected PolishRequest and ToolsReport below.
const ToolCallRewriter slackRewriter{AgentTool::vsCode, "work", ConnectorCatalog::slack()};

// Reduces an id to its key, so that a missing id and a value that cannot serve as an id both
// compare as nullopt.
std::optional<std::string> keyOf(const std::optional<RequestID>& id) {
    return id ? std::optional(id->key) : std::nullopt;
}

// The key carries the JSON type as a prefix, because a client may use 7 and "7" as two different
// ids. Without "s:" and "n:" a cancellation of one could hit the other.
TEST(ToolCallRewriter, RequestIDKeepsStringsAndNumbersApart) {
    // Numbers are keyed by value, so 7 and 7.0 share "n:7" while 7.5 keeps its fraction. The
    // largest unsigned 64-bit number is included because a detour through double would round it up
    // by one. An empty string is still an id, with the key "s:"; booleans, null, arrays and
    // objects are not.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"("7")", "s:7"},
        {R"("")", "s:"},
        {"7", "n:7"},
        {"7.0", "n:7"},
        {"-3", "n:-3"},
        {"7.5", "n:7.5"},
        {"18446744073709551615", "n:18446744073709551615"},
        {"true", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
        {"[7]", std::nullopt},
        {R"({"id":7})", std::nullopt},
    };
    for (const auto& [value, key] : cases) {
        // Kept in a named variable because RequestID::of takes a pointer to the value.
        const json parsed = json::parse(value);
        EXPECT_EQ(keyOf(RequestID::of(&parsed)), key) << value;
    }
    // A null pointer means there is no id member at all, and gives the same answer as an unusable
    // id.
    EXPECT_EQ(RequestID::of(nullptr), std::nullopt);
}

// A line counts as a send call when its method is tools/call, the tool is one of the connector's
// send tools, the text is a non-empty string and the arguments are known ones. The id has no say
// in this: a call with id true, or with none, is still recognized but has no key.
TEST(ToolCallRewriter, RecognizesSendCallsOfItsConnectorOnly) {
    // The key is compared just for rows that are send calls; in the other rows it is a filler.
    struct Case {
        const char* label;
        std::string line;
        bool isSendCall;
        std::optional<std::string> key;
    };
    // The "name last" row puts the arguments ahead of the tool name, so recognition must not
    // depend on the name having been seen first. The "array" row shows that a batch is not
    // searched for calls inside it.
    const Case cases[] = {
        {"numeric id",
         R"({"id":7,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
         true, "n:7"},
        {"string id",
         R"({"id":"7","method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
         true, "s:7"},
        {"id true",
         R"({"id":true,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
         true, std::nullopt},
        {"no id",
         R"({"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
         true, std::nullopt},
        {"name last",
         R"({"method":"tools/call","params":{"arguments":{"channel_id":"C1","text":"hi"},"name":"conversations_add_message"}})",
         true, std::nullopt},
        {"empty text",
         R"({"id":1,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":""}}})",
         false,
         {}},
        {"number text",
         R"({"id":1,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":5}}})",
         false,
         {}},
        {"unknown argument",
         R"({"id":1,"method":"tools/call","params":{"name":"slack_send_message","arguments":{"channel_id":"C1","message":"hi","colour":"red"}}})",
         false,
         {}},
        {"other connector's tool",
         R"({"id":1,"method":"tools/call","params":{"name":"send_email","arguments":{"to":["a@b.c"],"subject":"s","body":"hi"}}})",
         false,
         {}},
        {"other method",
         R"({"id":1,"method":"tools/list","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
         false,
         {}},
        {"arguments not an object",
         R"({"id":1,"method":"tools/call","params":{"name":"slack_post_message","arguments":"text"}})",
         false,
         {}},
        {"name not text",
         R"({"id":1,"method":"tools/call","params":{"name":7,"arguments":{"channel_id":"C1","text":"hi"}}})",
         false,
         {}},
        {"params not an object", R"({"id":1,"method":"tools/call","params":[]})", false, {}},
        {"array", R"([{"id":1,"method":"tools/call"}])", false, {}},
        {"not JSON", "tools/call slack_post_message", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto call = slackRewriter.sendCall(c.line + "\n");
        // A fatal assertion, so a wrong verdict ends the test here instead of passing silently
        // over the checks in the branch below.
        ASSERT_EQ(call.has_value(), c.isSendCall);
        if (call) {
            EXPECT_EQ(keyOf(call->id), c.key);
            // The call keeps the line with its line feed, which is what allows it to be sent on
            // byte for byte later.
            EXPECT_EQ(call->line, c.line + "\n");
        }
    }
}

// The request combines two sources: the agent tool, "work" and the connector come from the
// rewriter, the tool name and the text from the line.
TEST(ToolCallRewriter, SendCallCarriesThePolishRequest) {
    const std::string line =
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"slack_reply_to_thread",)"
        R"("arguments":{"channel_id":"C1","thread_ts":"1.2","text":"sounds good","blocks":[{"type":"section"}]}}})"
        "\n";
    auto call = slackRewriter.sendCall(line);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->request, (AgentWire::PolishRequest{AgentTool::vsCode, "work", "slack",
                                                       "slack_reply_to_thread", "sounds good", true}));
    // The argument holding the text is recorded by name because it differs between tools: the
    // table above also has a call that uses "message".
    EXPECT_EQ(call->textField, "text");
}

// The key is built as for calls, so a cancellation with requestId 7 gives "n:7" and can be matched
// with the call whose id was 7.
TEST(ToolCallRewriter, RecognizesCancellations) {
    // The method's value decides, not the mere presence of the words: the progress notification
    // quotes the cancellation method in a note and is still refused. A missing or null requestId,
    // or params that are not an object, yields no key.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7,"reason":"x"}})",
         "n:7"},
        {R"({"jsonrpc":"2.0","method":"notifications\/cancelled","params":{"requestId":"7"}})", "s:7"},
        {R"({"method":"notifications/cancelled","params":{}})", std::nullopt},
        {R"({"method":"notifications/cancelled","params":{"requestId":null}})", std::nullopt},
        {R"({"method":"notifications/cancelled","params":7})", std::nullopt},
        {R"({"method":"notifications/progress","params":{"requestId":7,"note":"notifications/cancelled"}})",
         std::nullopt},
        // Only the plain and the "\/" spelling are looked for before parsing.
        {R"({"method":"notifications\u002fcancelled","params":{"requestId":7}})", std::nullopt},
        {"notifications/cancelled", std::nullopt},
    };
    for (const auto& [line, key] : cases)
        EXPECT_EQ(keyOf(ToolCallRewriter::cancelledRequest(line + "\n")), key) << line;
}

// The proxy passes chunks of agent lines on unread when their bytes say that none of them can
// be a call or a cancellation, so every spelling JSON allows for the method must count.
TEST(ToolCallRewriter, TellsLinesThatNeedNoReadingFromTheirBytes) {
    // The tail shared by the call rows. It starts at "params" and closes the whole object, so each
    // row has to supply just the opening with its own spelling of the method.
    const std::string send =
        R"("params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})";
    const std::pair<std::string, bool> cases[] = {
        {R"({"id":1,"method":"tools/call",)" + send, true},
        {R"({"id":1,"method":"tools\/call",)" + send, true},
        {R"({"id":1,"method":"tools\u002fcall",)" + send, true},
        {R"({"id":1,"method":"tools/\u0063all",)" + send, true},
        {R"({"method":"notifications/cancelled","params":{"requestId":1}})", true},
        {R"({"method":"notifications\/cancelled","params":{"requestId":1}})", true},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", false},
        {R"({"id":2,"method":"resources/read","params":{"uri":"file:///tmp/a"}})", false},
        {R"({"id":3,"method":"tools/list","params":{"cursor":"c"}})", false},
        {R"({"id":4,"result":{"tools":[{"name":"slack_post_message","description":"Sends \"text\""}]}})",
         false},
        {"/", false},
        {"", false},
    };
    for (const auto& [line, mayHold] : cases) {
        SCOPED_TRACE(line);
        // Alone, at the end of a long chunk, and with a line feed after it.
        const std::string chunk = std::string(100, ' ') + line;
        EXPECT_EQ(ToolCallRewriter::mayHoldCallOrCancellation(line), mayHold);
        EXPECT_EQ(ToolCallRewriter::mayHoldCallOrCancellation(chunk), mayHold);
        EXPECT_EQ(ToolCallRewriter::mayHoldCallOrCancellation(chunk + "\n"), mayHold);
        // The rule that makes skipping lawful: whatever a parser accepts, both the general filter
        // and the one narrowed to the connector must let through. A no here would mean a call or
        // cancellation passed on unread.
        if (slackRewriter.sendCall(line + "\n") || ToolCallRewriter::cancelledRequest(line + "\n")) {
            EXPECT_TRUE(mayHold);
            EXPECT_TRUE(slackRewriter.mayHoldSendCallOrCancellation(chunk + "\n"));
        }
    }
    // Narrowed to the connector, calls of its other tools are told from their bytes as well,
    // alone and among other lines of one chunk.
    const std::string otherCall =
        R"({"id":9,"method":"tools/call","params":{"name":"slack_list_channels","arguments":{}}})";
    // The narrowed filter may still err towards yes. A call of slack_list_channels gives false,
    // but the same call with an escaped quote in its arguments gives true, since escapes could
    // spell a send tool's name. A send tool's name quoted inside the arguments also gives true,
    // because position is not examined.
    const std::pair<std::string, bool> connectorCases[] = {
        {R"({"id":1,"method":"tools/call",)" + send, true},
        {R"({"id":1,"method":"tools\/call",)" + send, true},
        {R"({"method":"notifications/cancelled","params":{"requestId":1}})", true},
        {otherCall, false},
        {R"({"id":5,"method":"tools/call","params":{"name":"slack_list_channels","arguments":{"q":"\""}}})",
         true},
        {R"({"id":6,"method":"tools/call","params":{"name":"x","arguments":{"tool":"slack_post_message"}}})",
         true},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", false},
    };
    for (const auto& [line, mayHold] : connectorCases) {
        EXPECT_EQ(slackRewriter.mayHoldSendCallOrCancellation(line), mayHold) << line;
        // Surrounding the line with calls that need no reading must not change the verdict: they
        // neither trigger a yes nor hide one in the middle.
        EXPECT_EQ(
            slackRewriter.mayHoldSendCallOrCancellation(otherCall + "\n" + line + "\n" + otherCall + "\n"),
            mayHold)
            << line;
    }
    // A send tool's quoted name at every place of the sixteen-byte steps, up to the very end.
    for (size_t at = 0; at <= 40; ++at) {
        for (const std::string name : {"\"slack_post_message\"", "\"slack_reply_to_thread\""}) {
            // The leading "/c" supplies the pair that the general filter looks for, so the name
            // alone decides the outcome. The filler on both sides adds up to 40 bytes, which keeps
            // the length constant while the name moves.
            const std::string chunk = "/c" + std::string(at, 'x') + name + std::string(40 - at, 'y');
            EXPECT_TRUE(slackRewriter.mayHoldSendCallOrCancellation(chunk)) << chunk;
            // Drops the trailing filler, so the name's closing quote is the last byte of the chunk
            // and a search that stops at its last full step would miss it.
            EXPECT_TRUE(
                slackRewriter.mayHoldSendCallOrCancellation(chunk.substr(0, chunk.size() - (40 - at))))
                << chunk;
            std::string near = chunk;
            // Hits the last letter and leaves the closing quote alone. With at 0 the 20-byte
            // quoted slack_post_message fills indexes 2 to 21, and 2 + 20 - 2 = 20 is its final
            // "e". A search comparing just the beginning or the quotes would be fooled.
            near[near.find(name) + name.size() - 2] = 'Z';
            EXPECT_FALSE(slackRewriter.mayHoldSendCallOrCancellation(near)) << near;
        }
    }
    // Split across the sixteen-byte steps of the search: every position of the pair.
    for (size_t at = 0; at < 40; ++at) {
        std::string line(40, 'x');
        // At 15 the slash ends the first sixteen bytes and the "c" opens the next. At 39 just one
        // byte is left to replace, so the line ends in a lone slash, keeps its length of 40 and
        // must give false.
        line.replace(at, 2, at + 1 < 40 ? "/c" : "/");
        EXPECT_EQ(ToolCallRewriter::mayHoldCallOrCancellation(line), at + 1 < 40) << at;
    }

    // The quoted key is what counts: "tools:" inside a sentence and "/tools/" inside a method name
    // both lack the quotes. The escaped key in the second row must count as well, since JSON reads
    // it as the same key.
    const std::pair<std::string, bool> serverCases[] = {
        {R"({"id":1,"result":{"tools":[]}})", true},
        {R"({"id":1,"result":{"\u0074ools":[]}})", true},
        {R"({"id":1,"result":{"content":[{"type":"text","text":"the tools: none"}]}})", false},
        {R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})", false},
    };
    for (const auto& [line, mayHold] : serverCases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ToolCallRewriter::mayHoldToolsPage(std::string(100, ' ') + line + "\n"), mayHold);
        // The same one-way rule as for agent lines: a page that toolsPage can read must not be
        // filtered out beforehand.
        if (slackRewriter.toolsPage(line + "\n")) {
            EXPECT_TRUE(mayHold);
        }
    }
    // The listing's key at every place of the search's steps of 64, 16 and single bytes, up to
    // the very end, and cut short.
    for (size_t at = 0; at <= 140; ++at) {
        const std::string before(at, 'x');
        const std::string after(140 - at, 'y');
        EXPECT_TRUE(ToolCallRewriter::mayHoldToolsPage(before + "\"tools\"" + after)) << at;
        EXPECT_TRUE(ToolCallRewriter::mayHoldToolsPage(before + "\"tools\"")) << at;
        // Without the closing quote this could be the start of a longer key. At 140 no filler
        // follows, so the chunk ends in the middle of the key and the search has to cope with the
        // missing byte.
        EXPECT_FALSE(ToolCallRewriter::mayHoldToolsPage(before + "\"tools" + after)) << at;
        EXPECT_FALSE(ToolCallRewriter::mayHoldToolsPage(before + "\"tool\"" + after)) << at;
    }
}

// Every connector's send tool names (one to eight of them, alike at their start or not) and the
// cancellation method, which the filter of agent lines looks for together, found at every place
// of its steps (sets of 64 bytes, then 16, then single bytes) up to the very end, and no near
// miss taken for one: what a plain search of the quoted names and the method finds.
TEST(ToolCallRewriter, FindsEachConnectorsSendToolNamesWhereverTheyStand) {
    // Places far enough apart that each text stands in every set of sixteen of a step of 64.
    constexpr size_t span = 140;
    // Going through the catalog means that a connector added there is covered without a change
    // here.
    for (const auto& connector : ConnectorCatalog::all()) {
        const ToolCallRewriter rewriter{AgentTool::cursor, "work", connector};
        std::vector<std::string> texts;
        // The names are searched with their quotes, so that a tool whose name merely begins or
        // ends with a send tool's name is not taken for it.
        for (const auto& tool : connector.sendTools())
            texts.push_back("\"" + tool.name + "\"");
        texts.emplace_back("notifications/cancelled");
        // The slow but obvious answer to compare with. It holds for these chunks because they
        // contain no backslash, which the filter would otherwise answer with yes.
        auto holdsText = [&](const std::string& chunk) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                return chunk.find(text) != std::string::npos;
            });
        };
        for (const auto& text : texts) {
            for (size_t at = 0; at <= span; ++at) {
                const std::string chunk = "/c" + std::string(at, 'x') + text + std::string(span - at, 'y');
                SCOPED_TRACE(connector.id + ": " + chunk);
                EXPECT_TRUE(rewriter.mayHoldSendCallOrCancellation(chunk));
                EXPECT_TRUE(
                    rewriter.mayHoldSendCallOrCancellation(chunk.substr(0, chunk.size() - (span - at))));
                // Each byte of the text changed in turn, and the text cut short.
                for (size_t byte = 0; byte < text.size(); ++byte) {
                    std::string near = chunk;
                    // The 2 skips the leading "/c" and at skips the filler, so with at 3 and byte
                    // 0 index 5 is changed, the first byte of the text. The expected value is
                    // searched for rather than assumed false, which stays right even if a name
                    // already had a Z there.
                    near[2 + at + byte] = 'Z';
                    EXPECT_EQ(rewriter.mayHoldSendCallOrCancellation(near), holdsText(near)) << near;
                }
                // Ends the chunk one byte short of the full text. For a tool name the closing
                // quote is missing, and the filter must not report a match it could not finish
                // comparing.
                const std::string cut = chunk.substr(0, 2 + at + text.size() - 1);
                EXPECT_EQ(rewriter.mayHoldSendCallOrCancellation(cut), holdsText(cut)) << cut;
            }
        }
    }
}

// A reply whose text means the same as the original leaves the line untouched, down to its spacing
// and escapes. A different text is spliced in, and the rest of the line is not written anew.
TEST(ToolCallRewriter, LineKeepsAgentBytesUnlessTextChanged) {
    // The doubled backslashes put JSON escapes into the line, in the text and in the channel id.
    // In the rewritten line the text has the character itself, while the channel id still has its
    // escape, which shows that just the text was replaced.
    const std::string spaced = "{ \"params\": {\"name\": \"slack_post_message\", \"arguments\": "
                               "{\"text\": \"Caf\\u00e9 at 5/6?\", \"channel_id\": \"C\\u00e9\"}}, "
                               "\"method\": \"tools/call\", \"id\": 4 }";
    // The new text in place of the old; everything else as the agent wrote it.
    const std::string rewritten = "{ \"params\": {\"name\": \"slack_post_message\", \"arguments\": "
                                  "{\"text\": \"Caf\u00e9 at 5/6? Sure.\", \"channel_id\": \"C\\u00e9\"}}, "
                                  "\"method\": \"tools/call\", \"id\": 4 }";
    struct Case {
        const char* label;
        std::string ending;
        std::optional<PolishReply> reply;
        std::string expected;
    };
    // The decomposed spelling, "e" followed by a combining accent, counts as the same text as the
    // precomposed letter, so the agent's bytes are kept. When the text does change, CR LF becomes
    // a plain line feed, and a line that had no ending gets none.
    const Case cases[] = {
        {"no reply", "\n", std::nullopt, spaced + "\n"},
        {"same text", "\n", PolishReply{"Caf\u00e9 at 5/6?", Outcome::polished, {}}, spaced + "\n"},
        {"canonically equal text", "\n", PolishReply{"Cafe\u0301 at 5/6?", Outcome::polished, {}},
         spaced + "\n"},
        {"same text, as written", "", PolishReply::asWritten("Caf\u00e9 at 5/6?", "review"), spaced},
        {"new text", "\n", PolishReply{"Caf\u00e9 at 5/6? Sure.", Outcome::polished, {}}, rewritten + "\n"},
        {"new text, no line feed", "", PolishReply{"Caf\u00e9 at 5/6? Sure.", Outcome::polished, {}},
         rewritten},
        {"new text, CR LF", "\r\n", PolishReply{"Caf\u00e9 at 5/6? Sure.", Outcome::polished, {}},
         rewritten + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto call = slackRewriter.sendCall(spaced + c.ending);
        ASSERT_TRUE(call);
        EXPECT_EQ(slackRewriter.line(*call, c.reply), c.expected);
    }
}

// The names come out in the connector's order and not the server's: the first row lists the reply
// tool before the post tool, yet the page has them the other way round. Tools that do not send are
// left out.
TEST(ToolCallRewriter, ReadsToolListingPages) {
    struct Case {
        const char* label;
        std::string line;
        std::optional<ToolCallRewriter::ToolsPage> page;
    };
    // An id must be present, even if it is null, which separates responses from notifications. An
    // element without a usable name is skipped, but one that is not an object rejects the whole
    // page. More pages are expected only after a non-empty string cursor; an empty one or a number
    // ends the listing.
    const Case cases[] = {
        {"last page",
         R"({"id":1,"result":{"tools":[{"name":"slack_reply_to_thread"},{"name":"slack_list_channels"},{"name":"slack_post_message"}]}})",
         ToolCallRewriter::ToolsPage{{"slack_post_message", "slack_reply_to_thread"}, false}},
        {"more to come", R"({"id":"a","result":{"tools":[{"name":"slack_post_message"}],"nextCursor":"2"}})",
         ToolCallRewriter::ToolsPage{{"slack_post_message"}, true}},
        {"empty cursor", R"({"id":1,"result":{"tools":[],"nextCursor":""}})",
         ToolCallRewriter::ToolsPage{{}, false}},
        {"cursor not text", R"({"id":1,"result":{"tools":[],"nextCursor":2}})",
         ToolCallRewriter::ToolsPage{{}, false}},
        {"null id counts", R"({"id":null,"result":{"tools":[{"title":"x"},{"name":7}]}})",
         ToolCallRewriter::ToolsPage{{}, false}},
        {"notification", R"({"method":"x","result":{"tools":[{"name":"slack_post_message"}]}})",
         std::nullopt},
        {"element not an object", R"({"id":1,"result":{"tools":[{"name":"slack_post_message"},"x"]}})",
         std::nullopt},
        {"tools not an array", R"({"id":1,"result":{"tools":{}}})", std::nullopt},
        {"error response", R"({"id":1,"error":{"code":-1}})", std::nullopt},
        {"not JSON", "{\"id\":1,", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(slackRewriter.toolsPage(c.line + "\n"), c.page);
    }
}

// The steps run against one listing and build on each other, so their order matters.
TEST(ToolsListing, ReportsAfterEachCompleteListing) {
    ToolsListing listing(slackRewriter);
    // The first page has a cursor, so its two names are held back. The third step has none and
    // completes the listing: three names are reported, with slack_post_message once although both
    // pages name it. The refused line in between neither adds its name nor ends the listing.
    const std::pair<std::string, std::optional<std::vector<std::string>>> steps[] = {
        {R"({"id":1,"result":{"tools":[{"name":"slack_post_message"},{"name":"conversations_add_message"}],"nextCursor":"p2"}})",
         std::nullopt},
        // Not a page: the listing in progress is kept as it is.
        {R"({"id":2,"result":{"tools":[{"name":"slack_reply_to_thread"},null]}})", std::nullopt},
        {R"({"method":"notifications/tools/list_changed"})", std::nullopt},
        {R"({"id":3,"result":{"tools":[{"name":"slack_reply_to_thread"},{"name":"slack_post_message"}]}})",
         std::vector<std::string>{"slack_post_message", "conversations_add_message",
                                  "slack_reply_to_thread"}},
        // Listed again, naming no send tool: an empty report.
        {R"({"id":4,"result":{"tools":[{"name":"slack_list_channels"}]}})", std::vector<std::string>{}},
    };
    for (const auto& [line, sendTools] : steps) {
        SCOPED_TRACE(line);
        auto report = listing.report(line);
        // Fatal, because a report that comes too early or too late makes the steps after it
        // meaningless.
        ASSERT_EQ(report.has_value(), sendTools.has_value());
        if (report) {
            EXPECT_EQ(*report, (AgentWire::ToolsReport{AgentTool::vsCode, "work", "slack", *sendTools}));
        }
    }
    // A finished listing must leave nothing behind, or its names would leak into the next report.
    EXPECT_TRUE(listing.collected.empty());
}

// Lines with a NUL and bytes after it, or nested deeper than a stack allows, are no send
// calls, cancellations or listings: they pass through as they came.
TEST(ToolCallRewriter, RefusesHalfReadAndDeeplyNestedLines) {
    using namespace std::string_literals;
    const std::string call =
        R"({"id":7,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})";
    // Proves that the line is a good call by itself, so the refusal below is due to the NUL and
    // what follows it.
    ASSERT_TRUE(slackRewriter.sendCall(call + "\n"));
    // A reader that takes the NUL for the end of its input would see a complete call here and miss
    // the second object.
    EXPECT_EQ(slackRewriter.sendCall(call + "\0{\"id\":8}\n"s), std::nullopt);
    EXPECT_EQ(ToolCallRewriter::cancelledRequest(
                  R"({"method":"notifications/cancelled","params":{"requestId":7}})"s + "\0x\n"s),
              std::nullopt);
    EXPECT_EQ(slackRewriter.toolsPage(R"({"id":1,"result":{"tools":[]}})"s + "\0 x\n"s), std::nullopt);

    // The brackets balance, so this is valid JSON and the depth of 100000 is the sole reason to
    // refuse it. A reader that recursed once per level could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(
        slackRewriter.sendCall(
            R"({"id":7,"method":"tools/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi","blocks":)" +
            deep + "}}}\n"),
        std::nullopt);
    // The depth sits in a member that the listing does not use, so ignored values have to be
    // guarded too.
    EXPECT_EQ(slackRewriter.toolsPage(R"({"id":1,"result":{"tools":[],"x":)" + deep + "}}\n"), std::nullopt);
}

// Only the message text changes: ids beyond 64 bits, number spellings, escapes, spacing and
// key order all stay as the agent wrote them, so the agent can match the answer to its request.
TEST(ToolCallRewriter, RewriteChangesOnlyTheText) {
    // Parsing and writing this line anew would damage it: the 23-digit id does not fit 64 bits and
    // would be rounded as a double, and 1E5, 1.50 and the escaped "1" in the channel id would lose
    // their spelling.
    const std::string before =
        R"({ "id" : 12345678901234567890123, "method":"tools/call", "params":{"name":"slack_post_message",)"
        R"( "arguments":{"text":"hi","channel_id":"C\u0031","n":1E5,"x":[1.50, -0.0]}}})";
    // The new text is escaped just where JSON demands it: the quotes and the line feed are, the
    // accented letter and the slash stay as they are.
    const std::string after =
        R"({ "id" : 12345678901234567890123, "method":"tools/call", "params":{"name":"slack_post_message",)"
        R"( "arguments":{"text":"Hi \"there\" é/\n","channel_id":"C\u0031","n":1E5,"x":[1.50, -0.0]}}})";
    for (const std::string ending : {"\n", "\r\n", ""}) {
        auto call = slackRewriter.sendCall(before + ending);
        ASSERT_TRUE(call);
        // An original ending of either kind comes out as one line feed, and a missing ending stays
        // missing.
        EXPECT_EQ(slackRewriter.line(*call, PolishReply{"Hi \"there\" é/\n", Outcome::polished, {}}),
                  after + (ending.empty() ? "" : "\n"));
    }
}

// Lines are told apart from their bytes before they are read; any spelling JSON allows for
// the method, the tool name or the keys still counts.
TEST(ToolCallRewriter, RecognizesEscapedSpellings) {
    // The rows escape the method's slash, a letter of the tool name, and finally the keys "method"
    // and "name" themselves. A comparison of raw bytes would miss them, so names and keys must be
    // compared after decoding.
    const char* calls[] = {
        R"({"id":1,"method":"tools\/call","params":{"name":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
        R"({"id":1,"method":"tools/call","params":{"name":"slack_post\u005fmessage","arguments":{"channel_id":"C1","text":"hi"}}})",
        R"({"id":1,"\u006dethod":"tools\u002fcall","params":{"n\u0061me":"slack_post_message","arguments":{"channel_id":"C1","text":"hi"}}})",
    };
    for (const char* call : calls)
        EXPECT_TRUE(slackRewriter.sendCall(std::string(call) + "\n")) << call;
    // The escaped cursor decodes to "2", which is not empty, so more pages are expected.
    const std::string page =
        R"({"id":1,"result":{"t\u006fols":[{"name":"slack_post\u005fmessage"}],"nextCursor":"\u0032"}})";
    EXPECT_EQ(slackRewriter.toolsPage(page + "\n"),
              (ToolCallRewriter::ToolsPage{{"slack_post_message"}, true}));
}

// Listings are read in the pass that checks them; repeated keys must count as the JSON reader
// counts them (the last one), as a parse of the whole line would.
TEST(ToolCallRewriter, ReadsListingsAsAParseOfTheWholeLineWould) {
    // The model answer: it builds the whole document and then looks things up, which makes the
    // rules easy to follow. For repeated keys the library keeps the last value, and toolsPage has
    // to agree although it reads in one pass.
    const auto reference = [](const std::string& line) -> std::optional<ToolCallRewriter::ToolsPage> {
        // The false turns exceptions off: malformed input gives a discarded value, which is not an
        // object and so falls out at the next check.
        const json message = json::parse(line, nullptr, false);
        // The contains checks must come first, because looking up a missing key in a const object
        // is undefined in this library.
        if (!message.is_object() || !message.contains("id") || !message.contains("result") ||
            !message["result"].is_object())
            return std::nullopt;
        const json& result = message["result"];
        if (!result.contains("tools") || !result["tools"].is_array())
            return std::nullopt;
        std::set<std::string> listed;
        for (const auto& tool : result["tools"]) {
            if (!tool.is_object())
                return std::nullopt;
            if (tool.contains("name") && tool["name"].is_string())
                listed.insert(tool["name"].get<std::string>());
        }
        ToolCallRewriter::ToolsPage page;
        // Walking the connector's tools instead of the listed names gives the connector's order
        // and drops names it does not send with.
        for (const auto& tool : slackRewriter.connector.sendTools())
            if (listed.contains(tool.name))
                page.sendTools.push_back(tool.name);
        page.hasMore = result.contains("nextCursor") && result["nextCursor"].is_string() &&
                       !result["nextCursor"].get<std::string>().empty();
        return page;
    };
    // A later value replaces an earlier one completely, for better or worse: tools [7] followed by
    // a good array is a page, while a good result followed by 7 is not. Names nested in a schema
    // or in another object do not count for the tool. The stray comma deep inside a schema and the
    // 7 after the closing brace still spoil the whole line.
    const std::string lines[] = {
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message"}],"nextCursor":"2"}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message"}]},"result":{"tools":[{"name":"slack_reply_to_thread"}]}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message"}]},"result":7})",
        R"({"id":1,"result":7,"result":{"tools":[]}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message"}],"tools":[{"name":"slack_reply_to_thread"}]}})",
        R"({"id":1,"result":{"tools":[7],"tools":[{"name":"slack_reply_to_thread"}]}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_reply_to_thread"}],"tools":[{},7]}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message","name":7},{"name":[],"name":"slack_reply_to_thread"}]}})",
        R"({"id":1,"result":{"tools":[{"x":{"name":"slack_post_message"},"tools":[{"name":"conversations_add_message"}]}]}})",
        R"({"id":1,"result":{"tools":[{"name":{"name":"slack_post_message"}},{"inputSchema":{"name":"slack_reply_to_thread","tools":[7]}}]}})",
        R"({"id":1,"result":{"tools":[{"name":"slack_post_message","inputSchema":{"properties":{"a":[1,]}}}]}})",
        R"({"id":1,"result":{"tools":[{"inputSchema":[[{"name":"conversations_add_message"}]],"name":"slack_post_message"}]}})",
        R"({"id":1,"result":{"tools":[],"nextCursor":"2","nextCursor":""}})",
        R"({"id":1,"result":{"tools":[],"nextCursor":"","nextCursor":{"a":"2"}}})",
        R"({"result":{"tools":[{"name":"slack_post_message"}]},"x":{"id":1}})",
        R"({"x":{"result":{"tools":[]}},"id":null,"result":{"nextCursor":"\u0032","tools":[{"name":"slack_post\u005fmessage"}]}})",
        R"([{"id":1,"result":{"tools":[]}}])",
        R"({"id":1,"result":{"tools":[]}} 7)",
    };
    // The reference gets the line without its line feed, which makes no difference since JSON
    // ignores trailing white space.
    for (const auto& line : lines)
        EXPECT_EQ(slackRewriter.toolsPage(line + "\n"), reference(line)) << line;
}

} // namespace
} // namespace corvelle
